#pragma once

#include "clips/clipitem.h"

#include <QVector>

// Orders the clip list by folder, start and file name. A folder that holds starts of both kinds
// (sample counts and timecode texts), which cannot be compared, is ordered by file name alone;
// the other folders keep their order by start.
void orderClips(QVector<ClipItem>& clips);

// Groups split recordings: a WAV record with the same folder, lower-cased extension, known start,
// sample rate and length as the WAV record before it joins that record's group (as a hidden
// member whose channels the group's first record adds up). Recordings without a start, or whose
// IRIG search found none, are never grouped.
void checkspanned(QVector<ClipItem>& clips);
