#pragma once

#include "timecode/framerate.h"

#include <QVector>

// One entry of the frame-rate menu: its action's object name and the rate it sets.
struct RateEntry {
    const char* objectName;
    FrameRate rate;
};
// The thirteen entries in menu order, "Same as source" ("0") last.
const QVector<RateEntry>& rateEntries();
