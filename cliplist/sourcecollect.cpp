#include "cliplist/sourcecollect.h"

#include "clips/getclip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

const QStringList& mediaExtensions()
{
    static const QStringList extensions
        = {".mp4", ".mts", ".wav", ".mov", ".mxf", ".m2ts", ".avi", ".m2v", ".mkv", ".mp3", ".aac", ".m4a"};
    return extensions;
}

namespace {

bool isMedia(Platform platform, const QString& path)
{
    const PathParts parts = splitClipPath(platform, path);
    return !parts.fn.startsWith(QLatin1String("._")) && mediaExtensions().contains(parts.ext.toLower());
}

// Files in the folder (and below it) whose names hold a point; hidden ones too.
QStringList filesIn(const QString& folder, bool subfolders)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.*")}, QDir::Files | QDir::Hidden | QDir::System,
                    subfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

QStringList collectSources(const QStringList& names, bool subfolders, Platform platform)
{
    QStringList collected;
    QSet<QString> seen;
    auto add = [&](const QString& path) {
        if (isMedia(platform, path) && !seen.contains(path)) {
            seen.insert(path);
            collected << path;
        }
    };
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        if (QFileInfo(name).isDir()) {
            for (const QString& file : filesIn(name, subfolders))
                add(nativePath(platform, file));
        } else {
            add(name);
        }
    }
    std::sort(collected.begin(), collected.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    return collected;
}
