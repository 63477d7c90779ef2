#include "timeline/timelineformat.h"

#include "timeline/fcpxmlwriter.h"
#include "timeline/otiowriter.h"
#include "timeline/xmemlwriter.h"

const std::array<TimelineFileFormat, 3> kTimelineFormats = {{
    {TimelineFormat::Xmeml, "xmeml", "xml", "FCP7 XML", "FCP7 XML", xmemlOf},
    {TimelineFormat::Fcpxml, "fcpxml", "fcpxml", "FCPXML", "FCPXML 1.10", fcpxmlOf},
    {TimelineFormat::Otio, "otio", "otio", "OpenTimelineIO", "OpenTimelineIO", otioOf},
}};

QByteArray writeTimeline(const Timeline& timeline, TimelineFormat format)
{
    for (const TimelineFileFormat& entry : kTimelineFormats) {
        if (entry.format == format)
            return entry.write(timeline);
    }
    return QByteArray();
}
