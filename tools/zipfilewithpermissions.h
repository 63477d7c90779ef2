#pragma once

#include "base/result.h"

#include <QString>
#include <QStringList>

#include <memory>

struct zip;

// A zip archive whose members can be extracted with the Unix permissions their entries carry,
// so downloaded programs stay executable. Only permission bits are restored: no set-user-ID,
// set-group-ID or sticky bit comes from a download.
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

private:
    explicit ZipFileWithPermissions(zip* archive, const QString& path) : archive_(archive), path_(path) {}
    Result<QString> write(const QString& member, const QString& targetFile, bool restoreMode);

    zip* archive_;
    QString path_;
};
