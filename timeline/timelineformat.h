#pragma once

#include "timeline/timeline.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The timelines editing systems import: FCP7 XML, FCPXML and OpenTimelineIO.
enum class TimelineFormat { Xmeml, Fcpxml, Otio };

// The save dialog's filters, one a format.
extern const char* const kTimelineFilters;

// "xmeml", "fcpxml" or "otio".
std::optional<TimelineFormat> timelineFormatNamed(const QString& name);
// By a file name's extension: .xml, .fcpxml or .otio.
std::optional<TimelineFormat> timelineFormatOfFile(const QString& path);

QByteArray writeTimeline(const Timeline& timeline, TimelineFormat format);
