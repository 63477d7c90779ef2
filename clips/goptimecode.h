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

// An MPEG-2 (or MPEG-1) stream's length in frames at `rate`, from its pictures: an elementary
// stream's counted to the end of the file, a program or transport stream's from its first
// picture's decoding time to the last timed one's, near the end, and the pictures after that.
// Nothing where they cannot be found.
std::optional<qint64> mpeg2FramesOfFile(const QString& path, bool elementary, const FrameRate& rate);
