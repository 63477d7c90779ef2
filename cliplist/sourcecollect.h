#pragma once

#include "base/platform.h"

#include <QStringList>

// The media file extensions a scan looks for, lower-case, in their fixed order.
const QStringList& mediaExtensions();

struct CollectedSources {
    // Every media file among the names, absolute, each file once however it was reached, sorted by
    // character codes, in the platform's native form.
    QStringList paths;
    // What the scan had to leave out, one "path: reason" line each: given names that do not exist,
    // folders with no media file or that cannot be read, names the system cannot encode, links to
    // nothing or back into a folder above them, and media names that are no regular file.
    QStringList problems;
};

// Collects the media files among the names: files, or folders searched directly or, with
// `subfolders`, at every depth (symlinked folders followed once). Names of "._" files are left
// out, and only regular files are taken: a FIFO named like a recording would block its reader.
CollectedSources collectSources(const QStringList& names, bool subfolders, Platform platform);
