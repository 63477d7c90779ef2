/*
 * Turns the given names into a sorted list of media files and a list of reasons for what was left
 * out. A file goes straight to the media check; a folder is listed, and its entries take the same
 * check or, where subfolders are asked for, a walk of their own. Files and folders are remembered
 * by canonical path from one name to the next, so links and overlapping names yield a file once.
 * Problem lines stay in the order they were met.
 */
#include "cliplist/sourcecollect.h"

#include "clips/getclip.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

const QStringList& mediaExtensions()
{
    static const QStringList extensions = {".mp4", ".mts", ".wav", ".mov", ".mxf", ".m2ts", ".avi", ".m2v", ".mkv",
                                           ".mp3", ".aac", ".m4a", ".bwf", ".mpg", ".mpeg", ".ts",  ".m2t", ".dv"};
    return extensions;
}

namespace {

// The extension comes from splitClipPath, so a file called just ".mov" has none and is no media,
// while "A.MOV" matches once lower-cased.
bool isMediaName(Platform platform, const QString& path)
{
    const PathParts parts = splitClipPath(platform, path);
    return !parts.fn.startsWith(QLatin1String("._")) && mediaExtensions().contains(parts.ext.toLower());
}

// Names in the folder whose bytes the system's encoding cannot carry. Qt's listing leaves them out
// without a word, so they are found by reading the folder directly.
QStringList unencodableNames(const QString& folder)
{
    QStringList names;
#ifdef Q_OS_UNIX
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        // A name that changes on its way to text and back could not be opened by that text.
        if (QFile::encodeName(QFile::decodeName(raw)) != raw)
            names << QFile::decodeName(raw);
    }
    ::closedir(dir);
#else
    Q_UNUSED(folder);
#endif
    return names;
}

class Collector {
public:
    Collector(bool subfolders, Platform platform) : subfolders_(subfolders), platform_(platform) {}

    void name(const QString& given)
    {
        const QFileInfo info(given);
        // exists() follows links and is false for one without a target; such a link goes on to
        // file(), which has a more exact reason for it.
        if (!info.exists() && !info.isSymLink()) {
            result.problems << given + QStringLiteral(": no such file or folder");
            return;
        }
        if (info.isDir()) {
            // A folder already walked, perhaps below an earlier name, is passed over here;
            // otherwise the unchanged counter further down would report it as holding no media.
            if (seenFolders_.contains(info.canonicalFilePath()))
                return;
            const int before = mediaSeen_;
            const int problemsBefore = result.problems.size();
            folder(info.absoluteFilePath());
            // Compares the counter, not the paths: a folder whose only recording was also named by
            // itself adds no path, yet is not empty. One that raised a problem of its own gets no
            // second line.
            if (mediaSeen_ == before && result.problems.size() == problemsBefore)
                result.problems << given + QStringLiteral(": no media files in this folder");
            return;
        }
        file(info);
    }

    CollectedSources result;

private:
    // `canonicalFolder`: the folder's own canonical name when it was listed, so a file that is no
    // link needs no look-up of its own.
    void file(const QFileInfo& info, const QString& canonicalFolder = QString())
    {
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        if (!isMediaName(platform_, path))
            return;
        const QString shown = nativePath(platform_, path);
        if (info.isSymLink() && !info.exists()) {
            result.problems << shown + QStringLiteral(": a link to nothing");
        } else if (!info.isFile()) {
            result.problems << shown + QStringLiteral(": not a regular file");
        } else {
            ++mediaSeen_;
            // A link takes its target's identity, so both count as one file; a plain entry a.wav
            // of the canonical folder /rec is simply /rec/a.wav.
            const QString identity = canonicalFolder.isEmpty() || info.isSymLink()
                ? info.canonicalFilePath()
                : canonicalFolder + QLatin1Char('/') + info.fileName();
            if (!seenFiles_.contains(identity)) {
                seenFiles_.insert(identity);
                result.paths << shown;
            }
        }
    }

    void folder(const QString& path)
    {
        const QDir dir(path);
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!dir.isReadable()) {
            result.problems << nativePath(platform_, path) + QStringLiteral(": the folder cannot be read");
            return;
        }
        if (seenFolders_.contains(canonical))
            return;
        // Marked before the entries are walked, so a link further down that leads here again ends
        // the recursion.
        seenFolders_.insert(canonical);
        // System makes Qt list FIFOs and dangling links too, so that file() can report them.
        const QFileInfoList entries
            = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : unencodableNames(path))
            result.problems << nativePath(platform_, path + QLatin1Char('/') + name)
                    + QStringLiteral(": its name is not valid in the system's encoding");
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                if (!subfolders_)
                    continue;
                const QString target = entry.canonicalFilePath();
                // The added slash keeps the match to whole folder names: from /rec/day10 a link to
                // /rec/day1 is followed, one to /rec or to /rec/day10 itself is not.
                if (entry.isSymLink() && (canonical == target || canonical.startsWith(target + QLatin1Char('/')))) {
                    result.problems << nativePath(platform_, entry.absoluteFilePath())
                            + QStringLiteral(": a link back into a folder above it, not followed");
                    continue;
                }
                folder(entry.absoluteFilePath());
            } else if (entry.fileName().contains(QLatin1Char('.'))) {
                file(entry, canonical);
            }
        }
    }

    bool subfolders_;
    Platform platform_;
    QSet<QString> seenFiles_;
    QSet<QString> seenFolders_;
    int mediaSeen_ = 0; // regular media files met, the ones met twice included
};

} // namespace

CollectedSources collectSources(const QStringList& names, bool subfolders, Platform platform)
{
    Collector collector(subfolders, platform);
    for (const QString& name : names) {
        if (!name.isEmpty())
            collector.name(name);
    }
    QStringList& paths = collector.result.paths;
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    return collector.result;
}
