#pragma once

#include "timeline/timeline.h"

#include <QByteArray>

// FCPXML 1.10 (Final Cut Pro, Resolve): a format for each rate, an asset for each camera clip and
// recording, an event with a sync-clip for each paired camera clip (its recordings connected
// below the camera's clip at their offsets, to the sample) and a plain clip for each unpaired
// one, and a project that lays them end to end in start order.
QByteArray fcpxmlOf(const Timeline& timeline);
