// Feeds arbitrary bytes to the iXML reader: broken XML must fail cleanly, never crash, and
// whatever it accepts must hold only plausible track numbers. Every document Qt's own XML reader
// takes whole (one without entity declarations of its own, which recorders never write) must be
// taken too, with the same texts in the same places.
#include "clips/ixmlreader.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>

namespace {

// The texts of the fields compared, as Qt's reader finds them; false where it finds the XML broken.
bool qtReading(const QByteArray& xml, QStringList& texts)
{
    QByteArray text = xml;
    while (text.endsWith('\0'))
        text.chop(1);
    QXmlStreamReader reader(text);
    QStringList path;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString where = (path + QStringList{reader.name().toString().toUpper()}).join(QLatin1Char('/'));
        static const QStringList leaves
            = {"BWFXML/PROJECT", "BWFXML/SCENE", "BWFXML/TAKE", "BWFXML/TAPE", "BWFXML/NOTE", "BWFXML/TRACK_LIST/TRACK/NAME"};
        if (leaves.contains(where))
            texts << where + '=' + reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        else
            path << reader.name().toString().toUpper();
    }
    return !reader.hasError();
}

QStringList ourReading(const IxmlInfo& info)
{
    QStringList texts;
    const auto add = [&](const char* where, const QString& value) {
        if (!value.isEmpty())
            texts << QString::fromLatin1(where) + '=' + value;
    };
    add("BWFXML/PROJECT", info.recorder.project);
    add("BWFXML/SCENE", info.scene);
    add("BWFXML/TAKE", info.take);
    add("BWFXML/TAPE", info.recorder.tape);
    add("BWFXML/NOTE", info.recorder.note);
    for (const TrackName& track : info.recorder.tracknames)
        add("BWFXML/TRACK_LIST/TRACK/NAME", track.name);
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), int(size));
    const auto info = parseIxml(xml);
    if (info.ok()) {
        for (const TrackName& track : info->recorder.tracknames) {
            if (track.channel <= 0 || track.channel > 4096)
                __builtin_trap();
        }
    }
    QStringList theirs;
    if (!xml.contains("<!ENTITY") && qtReading(xml, theirs)) {
        if (!info.ok())
            __builtin_trap();
        // Ours lists each field once, and a track's name only with its channel.
        QStringList ours = ourReading(*info);
        for (const QString& text : ours) {
            if (!theirs.contains(text))
                __builtin_trap();
        }
    }
    return 0;
}
