#pragma once

#include "timeline/timeline.h"

#include <QByteArray>

// OpenTimelineIO JSON (.otio; Resolve, Kdenlive): a timeline whose video track holds the camera
// clips end to end and whose audio tracks hold each one's recordings at the same places, gaps
// where a track has nothing. Recordings count in their own samples, so an offset is exact; a
// recording whose clock runs apart from the camera's carries a linear time warp.
QByteArray otioOf(const Timeline& timeline);
