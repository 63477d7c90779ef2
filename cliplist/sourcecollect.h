#pragma once

#include "base/platform.h"

#include <QStringList>

// The media file extensions a scan looks for, lower-case, in their fixed order.
const QStringList& mediaExtensions();

// Every media file among the names (files, or folders searched directly or at every depth when
// `subfolders` is on), each path once, sorted by character codes. Names of "._" files are left
// out. Paths found in folders are in the platform's native form.
QStringList collectSources(const QStringList& names, bool subfolders, Platform platform);
