#pragma once

#include "base/result.h"
#include "clips/clipitem.h"
#include "timecode/framerate.h"
#include "timecode/timecode.h"

#include <optional>

// The rate a clip names for itself, when it names one a timecode counts at; none for "unknown",
// -1 or a text that is no rate.
std::optional<FrameRate> ownRate(const ClipItem& clip);

// The start of a clip on a list at `rate`. A recording's samples since midnight are counted at the
// rate; a camera's label is read at the clip's own rate and brought to the list's by real time
// (the list frame showing at that instant). A label at the list's rate, or from a clip without a
// rate of its own, is read as it is.
Result<Timecode> clipStart(const ClipItem& clip, const FrameRate& rate);

// The start as the list shows it: the label a camera carries when it is already at the list's
// rate, kept as written; otherwise the converted start, or "NA" when none can be made.
QString clipStartText(const ClipItem& clip, const FrameRate& rate);
