/*
 * Opens zip archives through libzip and writes single members out as files. `open` hands out a
 * shared object that owns the archive handle, and extract and copyTo both end in write, differing
 * in how the target is chosen and whether the entry's Unix mode is restored. write fills a
 * QSaveFile, so the target gets its new content only at the commit, after size, writing and mode
 * have been accepted.
 */
#include "tools/zipfilewithpermissions.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace {

// Each owner bit sets Qt's Owner and User flags together. Mode 0750, for example, gives read,
// write and execute to the owner, read and execute to the group, and nothing to others.
QFileDevice::Permissions permissionsOf(quint32 mode)
{
    QFileDevice::Permissions p;
    const struct {
        quint32 bit;
        QFileDevice::Permissions flags;
    } table[] = {
        {0400, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {0200, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {0100, QFileDevice::ExeOwner | QFileDevice::ExeUser},
        {040, QFileDevice::ReadGroup},
        {020, QFileDevice::WriteGroup},
        {010, QFileDevice::ExeGroup},
        {04, QFileDevice::ReadOther},
        {02, QFileDevice::WriteOther},
        {01, QFileDevice::ExeOther},
    };
    for (const auto& row : table) {
        if (mode & row.bit)
            p |= row.flags;
    }
    return p;
}

} // namespace

// The archive was opened read-only, so discarding it loses no changes. `open` builds the object
// only around a valid handle.
ZipFileWithPermissions::~ZipFileWithPermissions() { zip_discard(archive_); }

Result<std::shared_ptr<ZipFileWithPermissions>> ZipFileWithPermissions::open(const QString& path)
{
    int error = 0;
    zip* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        zip_error_t why;
        zip_error_init_with_code(&why, error);
        const QString message
            = QStringLiteral("%1 is not a readable zip archive (%2)").arg(path, QString::fromUtf8(zip_error_strerror(&why)));
        // The error text belongs to `why` and goes with it, so the message has to be built before
        // this call.
        zip_error_fini(&why);
        return Failure{FailureKind::Unreadable, message};
    }
    // The constructor is private and std::make_shared could not reach it, hence the plain new.
    return std::shared_ptr<ZipFileWithPermissions>(new ZipFileWithPermissions(archive, path));
}

QStringList ZipFileWithPermissions::names() const
{
    QStringList list;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // An entry whose name cannot be read is left out, so the list can be shorter than the
        // count.
        if (const char* name = zip_get_name(archive_, zip_uint64_t(i), 0))
            list << QString::fromUtf8(name);
    }
    return list;
}

Result<QString> ZipFileWithPermissions::write(const QString& member, const QString& targetFile, bool restoreMode)
{
    const QByteArray name = member.toUtf8();
    // With no flags set, the whole name must match, folders and letter case included.
    const zip_int64_t index = zip_name_locate(archive_, name.constData(), 0);
    if (index < 0)
        return Failure{FailureKind::Malformed, QStringLiteral("%1 holds no %2").arg(path_, member)};
    zip_file_t* entry = zip_fopen_index(archive_, zip_uint64_t(index), 0);
    if (!entry)
        return Failure{
            FailureKind::Unreadable,
            QStringLiteral("%1 in %2 cannot be read: %3").arg(member, path_, QString::fromUtf8(zip_strerror(archive_)))};

    zip_stat_t stat;
    zip_stat_init(&stat);
    // The recorded size must be known, because both the limit below and the check of the copied
    // bytes rest on it. From here on, each early return has to close the entry first.
    if (zip_stat_index(archive_, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        zip_fclose(entry);
        return Failure{FailureKind::Malformed, QStringLiteral("%1 in %2 is damaged").arg(member, path_)};
    }
    // The default limit is 1 << 30, that is 1073741824 bytes; a member of exactly that size is
    // still accepted.
    if (stat.size > zip_uint64_t(maxMemberBytes)) {
        zip_fclose(entry);
        return Failure{
            FailureKind::Refused,
            QStringLiteral("%1 in %2 is larger than %3 bytes; it was not extracted").arg(member, path_).arg(maxMemberBytes)};
    }
    if (!QDir().mkpath(QFileInfo(targetFile).path())) {
        zip_fclose(entry);
        return Failure{FailureKind::WriteFailed, QStringLiteral("the folder of %1 cannot be made").arg(targetFile)};
    }
    // A link at the target is replaced, never written through to wherever it points.
    if (QFileInfo(targetFile).isSymLink())
        QFile::remove(targetFile);
    QSaveFile out(targetFile);
    if (!out.open(QIODevice::WriteOnly)) {
        zip_fclose(entry);
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 cannot be written: %2").arg(targetFile, out.errorString())};
    }
    char buffer[65536];
    zip_int64_t got = 0;
    zip_uint64_t total = 0;
    bool written = true;
    while ((got = zip_fread(entry, buffer, sizeof buffer)) > 0) {
        total += zip_uint64_t(got);
        if (total > stat.size || out.write(buffer, got) != got) {
            written = total <= stat.size;
            break;
        }
    }
    zip_fclose(entry);
    // A member that reads short or long against the archive's own size is damaged.
    if (got < 0 || (written && total != stat.size)) {
        out.cancelWriting();
        return Failure{FailureKind::Malformed, QStringLiteral("%1 in %2 is damaged").arg(member, path_)};
    }
    if (!written || !out.flush()) {
        out.cancelWriting();
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 cannot be written: %2").arg(targetFile, out.errorString())};
    }
    // The mode goes on before the file takes its name, so no program ever stands there without it.
    if (restoreMode) {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Zero means success. If the attributes cannot be read, the file is still committed, with
        // the permissions it was created with.
        if (zip_file_get_external_attributes(archive_, zip_uint64_t(index), 0, &system, &attributes) == 0) {
            // At most rwxr-xr-x: a program nobody else may change, whatever the archive says.
            const quint32 mode = (attributes >> 16) & 0755;
            // The upper 16 bits hold the Unix mode: 0104777 is cut to 0755, and 0100644 to 0644. A
            // result of 0 means the entry carries none of these bits, and the permissions are left
            // alone.
            if (mode != 0 && !out.setPermissions(permissionsOf(mode))) {
                out.cancelWriting();
                return Failure{FailureKind::WriteFailed, QStringLiteral("the mode of %1 cannot be set").arg(targetFile)};
            }
        }
    }
    if (!out.commit())
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 cannot be written: %2").arg(targetFile, out.errorString())};
    return targetFile;
}

Result<QString> ZipFileWithPermissions::extract(const QString& member, const QString& targetFolder)
{
    // A member name must stay below the target folder.
    const QString clean = QDir::cleanPath(member);
    // The test works on the cleaned name, so inner dots are already resolved: "a/../b" becomes "b"
    // and passes, while "a/../../b" becomes "../b" and is refused.
    if (clean.isEmpty() || QDir::isAbsolutePath(clean) || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        return Failure{FailureKind::Refused, QStringLiteral("%1 names a file outside its folder: %2").arg(path_, member)};
    return write(member, QDir(targetFolder).filePath(clean), true);
}

Result<QString> ZipFileWithPermissions::copyTo(const QString& member, const QString& targetFile)
{
    // The member name is only looked up in the archive and has no say in where the file goes; the
    // caller's target decides that.
    return write(member, targetFile, false);
}
