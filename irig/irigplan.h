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
// A clip start from an IRIG time: the time of day at the list's rate; none where the rate cannot
// count it.
std::optional<QString> irigStartText(double irigstarttime, const FrameRate& rate);

// True when IRIG search may run at the rate setting: IRIG-B can carry it. A render with IRIG
// search at another rate is refused with kIrigRateRefused; a scan leaves the clips it cannot
// count at their own start.
bool irigCarriesRate(const QString& colorsystem);
// The warning shown when IRIG search is switched on.
QString irigWarning(const QString& colorsystem);

extern const char* const kIrigRateRefused;
// The rates IRIG can be counted at, for messages: "24, 25, 30, 29.97d, 48, 50, 59.94d or 60".
QString irigRateList();

// What a clip whose channel holds no IRIG keeps: "no IRIG found on channel 3: its own start is
// kept", or for a clip without one of its own, that it has no start.
QString irigKeptNote(int channel, bool ownStart);
