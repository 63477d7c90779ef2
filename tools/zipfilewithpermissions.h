#pragma once

#include "base/result.h"

#include <QString>
#include <QStringList>

#include <memory>

struct zip;

// A zip archive whose members can be extracted with the Unix permissions their entries carry,
// so downloaded programs stay executable. Only rwxr-xr-x at most is restored: no write bit for
// others, no set-user-ID, set-group-ID or sticky bit comes from a download. A member whose
// extracted size differs from the archive's record of it is refused as damaged.
class ZipFileWithPermissions {
public:
    ~ZipFileWithPermissions();
    ZipFileWithPermissions(const ZipFileWithPermissions&) = delete;
    ZipFileWithPermissions& operator=(const ZipFileWithPermissions&) = delete;

    static Result<std::shared_ptr<ZipFileWithPermissions>> open(const QString& path);

    // Entry names in the archive's order.
    QStringList names() const;
    // Writes the member below the folder under its name in the archive; its path.
    Result<QString> extract(const QString& member, const QString& targetFolder);
    // Writes the member's content to the file, replacing it.
    Result<QString> copyTo(const QString& member, const QString& targetFile);

    // A member larger than this is refused before anything is written.
    qint64 maxMemberBytes = qint64(1) << 30;

private:
    explicit ZipFileWithPermissions(zip* archive, const QString& path) : archive_(archive), path_(path) {}
    Result<QString> write(const QString& member, const QString& targetFile, bool restoreMode);

    zip* archive_;
    QString path_;
};
