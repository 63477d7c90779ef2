#pragma once

#include "timecode/framerate.h"

#include <QString>
#include <QVector>

#include <optional>

// How a scan looks for IRIG in a clip, and what it makes of the answer.

// The audio channel (0-based) expected to carry IRIG: the first unpatched channel, within the
// clip's channels; the last channel when every channel is patched.
int irigChannel(int numchan, const QVector<bool>& patchlist);
// Where in the clip the IRIG extract starts: the start for clips up to 180 s, else the middle.
double irigOffset(double lengthSeconds);
// The time of day of an IRIG time, which counts the day of the year too.
double irigTimeOfDay(double irigstarttime);
// A clip start from an IRIG time: the time of day at the list's rate, or "99:99:99:99" for none.
QString irigStartText(std::optional<double> irigstarttime, const FrameRate& rate);

// True when IRIG search may run at the rate setting: IRIG-B can carry it. A scan or a run with
// IRIG search at another rate is refused with kIrigRateRefused.
bool irigCarriesRate(const QString& colorsystem);
// The warning shown when IRIG search is switched on.
QString irigWarning(const QString& colorsystem);

extern const char* const kIrigRateRefused;
