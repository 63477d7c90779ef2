#pragma once

#include "timeline/timeline.h"

#include <QByteArray>

// FCP7 XML (xmeml version 5; Premiere, Resolve and others): a sequence at the timeline's rate
// with the camera clips end to end on V1 and their own sound below, each recording's ticked
// channels on audio tracks under them at the same place, linked to the camera clip. This format
// counts whole frames, so a recording is placed to the nearest frame.
QByteArray xmemlOf(const Timeline& timeline);
