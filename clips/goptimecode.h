#pragma once

#include <QByteArray>
#include <QString>

#include "timecode/framerate.h"

#include <optional>

// The time code of the first MPEG-2 group-of-pictures header in the bytes (elementary, program or
// transport stream alike): "HH:MM:SS:FF", ";" before the frames when its drop-frame flag is set.
// Nothing when there is no header, or one whose fields are out of their range.
std::optional<QString> gopTimecode(const QByteArray& head);

// The same from the first megabyte of a file; nothing when it cannot be read.
std::optional<QString> gopTimecodeOfFile(const QString& path);

// A stream's length in frames at `rate`, counted from the file's bytes: from the first
// group-of-pictures header's label to the last one's (in its last megabytes), plus the pictures
// after that. Nothing when either header cannot be found.
std::optional<qint64> gopFramesOfFile(const QString& path, const FrameRate& rate);
