#pragma once

#include "clips/clipitem.h"

#include <QString>

// Where a camera file keeps its start in two places, takes the one editing systems list and
// notes the other when it differs (`ProbeDetails::timecodeChoice`):
// - MXF: the file source package's time code (the camera's label for its essence) over the
//   material package's, which an edit may have moved;
// - MPEG-2 in a container with a time code track: the track over the group-of-pictures headers.
// Where the container has none, MPEG-2's first group-of-pictures header gives the start ("gop").
void chooseStart(ClipItem& clip, const QString& formatName, const QString& videoCodec, const std::optional<QString>& gopTimecode);
