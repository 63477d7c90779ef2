#pragma once

#include "base/fileformat.h"
#include "timeline/timeline.h"

#include <QByteArray>

#include <array>

// The timelines editing systems import: FCP7 XML, FCPXML and OpenTimelineIO.
enum class TimelineFormat { Xmeml, Fcpxml, Otio };

using TimelineWriter = QByteArray (*)(const Timeline& timeline);
using TimelineFileFormat = FileFormat<TimelineFormat, TimelineWriter>;
// xmeml (.xml), fcpxml, otio.
extern const std::array<TimelineFileFormat, 3> kTimelineFormats;

QByteArray writeTimeline(const Timeline& timeline, TimelineFormat format);
