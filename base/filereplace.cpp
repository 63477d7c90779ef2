/*
 * Renames through the std::filesystem overload that fills an error code, so a failed rename comes
 * back as a Failure and not as an exception.
 */
#include "base/filereplace.h"

#include <QFile>

#include <filesystem>
#include <system_error>

Result<void> replaceFile(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), error);
    if (error)
        return Failure{FailureKind::WriteFailed, QString::fromLocal8Bit(error.message().c_str())};
    return {};
}
