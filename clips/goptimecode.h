#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The time code of the first MPEG-2 group-of-pictures header in the bytes (elementary, program or
// transport stream alike): "HH:MM:SS:FF", ";" before the frames when its drop-frame flag is set.
// Nothing when there is no header, or one whose fields are out of their range.
std::optional<QString> gopTimecode(const QByteArray& head);

// The same from the first megabyte of a file; nothing when it cannot be read.
std::optional<QString> gopTimecodeOfFile(const QString& path);
