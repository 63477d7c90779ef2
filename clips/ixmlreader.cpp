/*
 * Turns a recorder's iXML into an IxmlInfo in one forward pass over the XML. parseIxml keeps the
 * open elements as an upper-case path, picks out known leaves by their full path and passes their
 * texts through small converters that turn an unreadable number into nothing or 0. Results that
 * need two elements wait in locals and are combined after the loop, as the elements may come in
 * either order.
 */
#include "clips/ixmlreader.h"

#include "clips/wavreader.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <cmath>

namespace {

// Text that is empty, negative or too large for 64 bits gives nothing, so callers can tell "not
// said" from a real 0.
std::optional<qint64> wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

// "30000/1001", "30/1" or "29.97" as a number; none for anything else.
std::optional<double> speedValue(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    bool okN = false;
    // okD starts true because a text without a slash has no denominator to convert; its divisor is
    // then 1.
    bool okD = true;
    const double n = parts.value(0).toDouble(&okN);
    const double d = parts.size() > 1 ? parts[1].toDouble(&okD) : 1.0;
    if (!okN || !okD || d <= 0 || n <= 0)
        return std::nullopt;
    return n / d;
}

// "25/1", "30000/1001" or "25" with the flag "DF" or "NDF".
std::optional<QString> rateText(const QString& rate, const QString& flag)
{
    const auto value = speedValue(rate);
    if (!value)
        return std::nullopt;
    // Any flag other than DF, an empty one included, counts as non-drop. "30000/1001" with "DF"
    // becomes "29.970-DF" for wavRateFromValue.
    const QString mark = flag.trimmed().toUpper() == QLatin1String("DF") ? QStringLiteral("DF") : QStringLiteral("ND");
    return wavRateFromValue(QString::number(*value, 'f', 3) + QLatin1Char('-') + mark);
}

// A set index as recorders write it: "A", "B", ... or "1", "2", ...
int setIndex(const QString& text)
{
    // Letters count from 1 in either case, so "b" gives 2. 0 means no usable index.
    if (text.size() == 1 && text[0].isLetter())
        return text[0].toUpper().unicode() - 'A' + 1;
    const auto n = wholeNumber(text);
    return n && *n <= 4096 ? int(*n) : 0;
}

} // namespace

Result<IxmlInfo> parseIxml(const QByteArray& xml)
{
    QByteArray text = xml;
    // A zero byte is not a legal XML character, so padding left in place would make the parser
    // report an error.
    while (text.endsWith('\0'))
        text.chop(1);

    IxmlInfo info;
    QString rate;
    QString flag;
    std::optional<qint64> high;
    std::optional<qint64> low;
    TrackName track;
    std::optional<double> masterSpeed;
    std::optional<double> currentSpeed;

    QXmlStreamReader reader(text);
    QStringList path;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // Only elements pushed onto the path arrive here, because reading a leaf's text also
        // consumes its end tag. That keeps the path in step with removeLast. The path still
        // includes the closing element, so the track test must come before the removal.
        if (token == QXmlStreamReader::EndElement) {
            if (path.join(QLatin1Char('/')) == QLatin1String("BWFXML/TRACK_LIST/TRACK") && track.channel > 0)
                info.recorder.tracknames << track;
            path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Names are compared in upper case. The value lambda below moves the reader past the
        // element, so it may run only once per start tag.
        const QString where = (path + QStringList{reader.name().toString().toUpper()}).join(QLatin1Char('/'));
        // Leaves are read whole (entities and all); every other element is a level deeper.
        const auto value = [&reader] { return reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed(); };
        if (where == QLatin1String("BWFXML/PROJECT"))
            info.recorder.project = value();
        else if (where == QLatin1String("BWFXML/SCENE"))
            info.scene = value();
        else if (where == QLatin1String("BWFXML/TAKE"))
            info.take = value();
        else if (where == QLatin1String("BWFXML/TAPE"))
            info.recorder.tape = value();
        else if (where == QLatin1String("BWFXML/NOTE"))
            info.recorder.note = value();
        else if (where == QLatin1String("BWFXML/CIRCLED"))
            info.recorder.circled = value().toUpper() == QLatin1String("TRUE");
        else if (where == QLatin1String("BWFXML/BEXT/BWF_ORIGINATION_DATE"))
            info.originationDate = value();
        else if (where == QLatin1String("BWFXML/SPEED/TIMECODE_RATE"))
            rate = value();
        else if (where == QLatin1String("BWFXML/SPEED/TIMECODE_FLAG"))
            flag = value();
        else if (where == QLatin1String("BWFXML/SPEED/MASTER_SPEED"))
            masterSpeed = speedValue(value());
        else if (where == QLatin1String("BWFXML/SPEED/CURRENT_SPEED"))
            currentSpeed = speedValue(value());
        else if (where == QLatin1String("BWFXML/FILE_SET/FAMILY_UID"))
            info.recorder.familyUid = value();
        else if (where == QLatin1String("BWFXML/FILE_SET/TOTAL_FILES")) {
            const auto total = wholeNumber(value());
            info.recorder.totalFiles = total && *total <= 4096 ? int(*total) : 0;
        } else if (where == QLatin1String("BWFXML/FILE_SET/FILE_SET_INDEX"))
            info.recorder.fileSetIndex = setIndex(value());
        else if (where == QLatin1String("BWFXML/SPEED/TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI"))
            high = wholeNumber(value());
        else if (where == QLatin1String("BWFXML/SPEED/TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO"))
            low = wholeNumber(value());
        else if (where == QLatin1String("BWFXML/SPEED/TIMESTAMP_SAMPLE_RATE")) {
            const auto samrate = wholeNumber(value());
            if (samrate && *samrate > 0 && *samrate <= 10000000)
                info.timestampRate = int(*samrate);
        } else if (where == QLatin1String("BWFXML/TRACK_LIST/TRACK/CHANNEL_INDEX")) {
            // A track whose index is missing, unreadable, 0 or above 4096 keeps channel 0 and is
            // dropped at its end tag.
            const auto index = wholeNumber(value());
            track.channel = index && *index <= 4096 ? int(*index) : 0;
        } else if (where == QLatin1String("BWFXML/TRACK_LIST/TRACK/NAME"))
            track.name = value();
        else if (where == QLatin1String("BWFXML/TRACK_LIST/TRACK/FUNCTION"))
            track.function = value();
        else {
            // Each track starts blank; otherwise one without a NAME would take over the name of
            // the track before it.
            if (where == QLatin1String("BWFXML/TRACK_LIST/TRACK"))
                track = TrackName();
            path << reader.name().toString().toUpper();
        }
    }
    // The parser also reports a document that stops early as an error, so whatever was gathered up
    // to that point is discarded.
    if (reader.hasError())
        return Failure{FailureKind::Malformed, QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString())};

    // speedValue lets no zero through, so the division is sound. A master of 24 over a current
    // 23.976 gives about 1.001001, within the tolerance; equal speeds give 1, ten times the
    // tolerance away.
    if (masterSpeed && currentSpeed) {
        const double ratio = *masterSpeed / *currentSpeed;
        info.recorder.speedPulled = std::abs(ratio - 1.001) < 1e-4 || std::abs(ratio - 1 / 1.001) < 1e-4;
    }
    // A flag without a rate is ignored. For the timestamp, a high half of 1 and a low half of 5
    // make 4294967301 samples; the high half's limit keeps the shifted value from turning
    // negative.
    if (!rate.isEmpty())
        info.fps = rateText(rate, flag);
    // Both halves are 32-bit counts; a half out of that range is no timestamp.
    if (high && low && *high <= 0x7fffffffLL && *low <= 0xffffffffLL)
        info.timestampSamples = (*high << 32) | *low;
    return info;
}
