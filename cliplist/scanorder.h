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

// The audio channel (0-based) expected to carry IRIG: the first unpatched channel, within the
// clip's channels; the last channel when every channel is patched.
int irigChannel(int numchan, const QVector<bool>& patchlist);
// Where in the clip the IRIG extract starts: the start for clips up to 180 s, else the middle.
double irigOffset(double length);
// A clip start from an IRIG time: the time of day at 25 frames, or "99:99:99:99" for -1.
QString irigStartText(double irigstarttime);
