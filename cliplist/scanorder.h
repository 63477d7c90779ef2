#pragma once

#include "clips/clipitem.h"

#include <QVector>

// Orders the clip list by folder, start and file name. Where one folder holds starts of both
// kinds (sample counts and timecode texts), which cannot be compared, the whole list is ordered
// by folder and file name alone.
void orderClips(QVector<ClipItem>& clips);

// Groups split recordings: a WAV record with the same folder, start and lower-cased extension as
// the WAV record before it joins that record's group (as a hidden member whose channels the
// group's first record adds up).
void checkspanned(QVector<ClipItem>& clips);
