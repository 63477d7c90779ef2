#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>

// Writes a file in one piece: the bytes go to a temporary file beside it, which replaces the file
// only once everything is written, so a failure never leaves a half-written file or harms the old
// one. A FIFO or a character device at the path (through links) is written into as a stream
// instead, and anything else that is not a file is refused. The path on success.
Result<QString> writeWholeFile(const QString& path, const QByteArray& bytes);

// Whether a path names, through links, a FIFO or a character device, which a write goes into
// rather than replacing.
bool writesAsStream(const QString& path);

// A name chosen in a save dialog, with the extension its filter ("CSV (*.csv)") names when the
// name has none.
QString withFilterSuffix(const QString& chosen, const QString& filter);
