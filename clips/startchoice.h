#pragma once

#include "clips/clipitem.h"
#include "clips/probereader.h"

#include <QString>

// Adds the starts a camera file's own headers keep (an MXF file's source package, an MPEG-2
// stream's first group-of-pictures header) to those its description gave, takes the first by
// the one order of start places, and notes a label it did not take that differs
// (`ProbeDetails::timecodeChoice`).
void chooseStart(ClipItem& clip, const ProbeInfo& probe);
