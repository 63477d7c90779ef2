#pragma once

#include "base/platform.h"
#include "base/processrunner.h"
#include "base/result.h"
#include "clips/clipitem.h"

#include <QDateTime>
#include <QString>

// The file's date as the platform keeps it: creation time on Windows, birth time on macOS,
// last modification time elsewhere (or where no birth time is kept). Invalid when the file's
// status cannot be read.
QDateTime creation_date(Platform platform, const QString& path);

// Analyses one media file into a clip record: WAV recordings from their headers, everything else
// through FFprobe. A file that cannot be analysed gives the reason, never a half-filled record.
Result<ClipItem> GetClip(Platform platform, const QString& ffprobe, const QString& fullpath);
// The same with the description made elsewhere (a scan asks for several at once), by FFprobe or
// the scan's own prober, named where it failed.
Result<ClipItem> GetClipFromProbe(Platform platform, const QString& fullpath, const ProcessResult& probe,
                                  const QString& by = QStringLiteral("FFprobe"));
// Whether a file is analysed through FFprobe (everything but WAV recordings).
bool needsProbe(Platform platform, const QString& fullpath);

// Splits a path into folder and file name, and a file name into base name and extension.
struct PathParts {
    QString folder;
    QString fn;
    QString base;
    QString ext;
};
PathParts splitClipPath(Platform platform, const QString& fullpath);
