#include "timeline/timelineformat.h"

#include "timeline/fcpxmlwriter.h"
#include "timeline/otiowriter.h"
#include "timeline/xmemlwriter.h"

#include <QFileInfo>

const char* const kTimelineFilters = "FCP7 XML (*.xml);;FCPXML (*.fcpxml);;OpenTimelineIO (*.otio)";

std::optional<TimelineFormat> timelineFormatNamed(const QString& name)
{
    if (name == QLatin1String("xmeml"))
        return TimelineFormat::Xmeml;
    if (name == QLatin1String("fcpxml"))
        return TimelineFormat::Fcpxml;
    if (name == QLatin1String("otio"))
        return TimelineFormat::Otio;
    return std::nullopt;
}

std::optional<TimelineFormat> timelineFormatOfFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return timelineFormatNamed(suffix == QLatin1String("xml") ? QStringLiteral("xmeml") : suffix);
}

QByteArray writeTimeline(const Timeline& timeline, TimelineFormat format)
{
    switch (format) {
    case TimelineFormat::Xmeml: return xmemlOf(timeline);
    case TimelineFormat::Fcpxml: return fcpxmlOf(timeline);
    case TimelineFormat::Otio: return otioOf(timeline);
    }
    return QByteArray();
}
