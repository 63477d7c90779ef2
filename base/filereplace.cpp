#include "base/filereplace.h"

#include <QFile>

#include <filesystem>
#include <system_error>

Result<void> replaceFile(const QString& from, const QString& to)
{
    const std::filesystem::path target(QFile::encodeName(to).toStdString());
    std::error_code error;
    // A link is replaced; anything else at the name that is not a file (a FIFO, a device, a
    // folder) is left as it is, never turned into a file.
    const auto status = std::filesystem::symlink_status(target, error);
    if (!error && status.type() != std::filesystem::file_type::not_found && status.type() != std::filesystem::file_type::regular
        && status.type() != std::filesystem::file_type::symlink)
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 is not a file, and is left as it is").arg(to)};
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()), target, error);
    if (error)
        return Failure{FailureKind::WriteFailed, QString::fromLocal8Bit(error.message().c_str())};
    return {};
}
