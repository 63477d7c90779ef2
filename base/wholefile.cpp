#include "base/wholefile.h"

#include "base/filereplace.h"
#include "base/partialfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace {

enum class Target { Missing, Regular, Stream, Other };

// What a path names, through links: a FIFO or a character device (a pipe, /dev/stdout) is
// written as a stream, since replacing it with a file would break whoever reads it.
Target targetOf(const QString& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error || status.type() == std::filesystem::file_type::not_found)
        return Target::Missing;
    switch (status.type()) {
    case std::filesystem::file_type::regular: return Target::Regular;
    case std::filesystem::file_type::fifo:
    case std::filesystem::file_type::character: return Target::Stream;
    default: return Target::Other;
    }
}

Result<QString> writeStream(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 cannot be written (%2)").arg(path, file.errorString())};
    if (file.write(bytes) == bytes.size() && file.flush())
        return path;
    return Failure{FailureKind::WriteFailed, QStringLiteral("%1 could not be written (%2)").arg(path, file.errorString())};
}

} // namespace

Result<QString> writeWholeFile(const QString& path, const QByteArray& bytes)
{
    switch (targetOf(path)) {
    case Target::Stream: return writeStream(path, bytes);
    case Target::Other:
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 cannot be written (it is not a file)").arg(path)};
    case Target::Missing:
    case Target::Regular: break;
    }
    // Through a link to the file it names, as a save always went: the link stays.
    const QFileInfo named(path);
    const QString target = named.isSymLink() ? named.symLinkTarget() : path;
    // A partial file named with this process's id: one a killed write left beside the target is
    // told from a running one's, and goes at the next write into the folder.
    removeStalePartials(QFileInfo(target).absolutePath());
    const QString partial = partialOutputPath(target);
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 cannot be written (%2)").arg(path, file.errorString())};
    // The flush is checked on its own: a full disk shows there.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const QString why = file.errorString();
    file.close();
    if (!written) {
        QFile::remove(partial);
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 could not be written (%2)").arg(path, why)};
    }
    if (const auto placed = replaceFile(partial, target); !placed) {
        QFile::remove(partial);
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 could not be written (%2)").arg(path, placed.error())};
    }
    return path;
}

bool writesAsStream(const QString& path) { return targetOf(path) == Target::Stream; }

QString withFilterSuffix(const QString& chosen, const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const auto match = pattern.match(filter);
    // A filter like "All files (*.*)" has no word characters after the dot, so it adds nothing.
    if (!match.hasMatch() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    // Only the first pattern counts: "clip" with "Tables (*.CSV *.txt)" becomes "clip.csv".
    return chosen + QLatin1Char('.') + match.captured(1).toLower();
}
