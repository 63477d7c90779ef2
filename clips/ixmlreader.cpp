#include "clips/ixmlreader.h"

#include "clips/wavreader.h"
#include "clips/xmlleaves.h"

#include <QHash>
#include <QStringList>

#include <cmath>

namespace {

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
    const QString mark = flag.trimmed().toUpper() == QLatin1String("DF") ? QStringLiteral("DF") : QStringLiteral("ND");
    return wavRateFromValue(QString::number(*value, 'f', 3) + QLatin1Char('-') + mark);
}

// A set index as recorders write it: "A", "B", ... or "1", "2", ...
int setIndex(const QString& text)
{
    if (text.size() == 1 && text[0].isLetter())
        return text[0].toUpper().unicode() - 'A' + 1;
    const auto n = wholeNumber(text);
    return n && *n <= 4096 ? int(*n) : 0;
}

} // namespace

namespace {

// The fields read, by their place in the document.
enum class Field {
    Project,
    Scene,
    Take,
    Tape,
    Note,
    Circled,
    OriginationDate,
    TimecodeRate,
    TimecodeFlag,
    MasterSpeed,
    CurrentSpeed,
    FamilyUid,
    TotalFiles,
    FileSetIndex,
    TimestampHigh,
    TimestampLow,
    TimestampRate,
    TrackChannel,
    TrackName,
    TrackFunction
};

const QHash<QByteArray, Field>& fields()
{
    static const QHash<QByteArray, Field> table = {
        {"BWFXML/PROJECT", Field::Project},
        {"BWFXML/SCENE", Field::Scene},
        {"BWFXML/TAKE", Field::Take},
        {"BWFXML/TAPE", Field::Tape},
        {"BWFXML/NOTE", Field::Note},
        {"BWFXML/CIRCLED", Field::Circled},
        {"BWFXML/BEXT/BWF_ORIGINATION_DATE", Field::OriginationDate},
        {"BWFXML/SPEED/TIMECODE_RATE", Field::TimecodeRate},
        {"BWFXML/SPEED/TIMECODE_FLAG", Field::TimecodeFlag},
        {"BWFXML/SPEED/MASTER_SPEED", Field::MasterSpeed},
        {"BWFXML/SPEED/CURRENT_SPEED", Field::CurrentSpeed},
        {"BWFXML/FILE_SET/FAMILY_UID", Field::FamilyUid},
        {"BWFXML/FILE_SET/TOTAL_FILES", Field::TotalFiles},
        {"BWFXML/FILE_SET/FILE_SET_INDEX", Field::FileSetIndex},
        {"BWFXML/SPEED/TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI", Field::TimestampHigh},
        {"BWFXML/SPEED/TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", Field::TimestampLow},
        {"BWFXML/SPEED/TIMESTAMP_SAMPLE_RATE", Field::TimestampRate},
        {"BWFXML/TRACK_LIST/TRACK/CHANNEL_INDEX", Field::TrackChannel},
        {"BWFXML/TRACK_LIST/TRACK/NAME", Field::TrackName},
        {"BWFXML/TRACK_LIST/TRACK/FUNCTION", Field::TrackFunction},
    };
    return table;
}

const QByteArray kTrack = QByteArrayLiteral("BWFXML/TRACK_LIST/TRACK");

// Takes the fields as the document hands them over.
class IxmlFields : public XmlLeaves {
public:
    bool opens(const QByteArray& path) override
    {
        // Leaves do not nest: the one found here is the one `leaf` hands over.
        const auto found = fields().constFind(path);
        if (found != fields().constEnd()) {
            field_ = found.value();
            return true;
        }
        if (path == kTrack)
            track_ = TrackName();
        return false;
    }

    void closes(const QByteArray& path) override
    {
        if (path == kTrack && track_.channel > 0)
            info.recorder.tracknames << track_;
    }

    void leaf(const QByteArray&, const QString& value) override
    {
        switch (field_) {
        case Field::Project: info.recorder.project = value; break;
        case Field::Scene: info.scene = value; break;
        case Field::Take: info.take = value; break;
        case Field::Tape: info.recorder.tape = value; break;
        case Field::Note: info.recorder.note = value; break;
        case Field::Circled: info.recorder.circled = value.toUpper() == QLatin1String("TRUE"); break;
        case Field::OriginationDate: info.originationDate = value; break;
        case Field::TimecodeRate: rate = value; break;
        case Field::TimecodeFlag: flag = value; break;
        case Field::MasterSpeed: masterSpeed = speedValue(value); break;
        case Field::CurrentSpeed: currentSpeed = speedValue(value); break;
        case Field::FamilyUid: info.recorder.familyUid = value; break;
        case Field::TotalFiles: {
            const auto total = wholeNumber(value);
            info.recorder.totalFiles = total && *total <= 4096 ? int(*total) : 0;
            break;
        }
        case Field::FileSetIndex: info.recorder.fileSetIndex = setIndex(value); break;
        case Field::TimestampHigh: high = wholeNumber(value); break;
        case Field::TimestampLow: low = wholeNumber(value); break;
        case Field::TimestampRate: {
            const auto samrate = wholeNumber(value);
            if (samrate && *samrate > 0 && *samrate <= 10000000)
                info.timestampRate = int(*samrate);
            break;
        }
        case Field::TrackChannel: {
            const auto index = wholeNumber(value);
            track_.channel = index && *index <= 4096 ? int(*index) : 0;
            break;
        }
        case Field::TrackName: track_.name = value; break;
        case Field::TrackFunction: track_.function = value; break;
        }
    }

    IxmlInfo info;
    QString rate;
    QString flag;
    std::optional<qint64> high;
    std::optional<qint64> low;
    std::optional<double> masterSpeed;
    std::optional<double> currentSpeed;

private:
    TrackName track_;
    Field field_ = Field::Project;
};

} // namespace

Result<IxmlInfo> parseIxml(const QByteArray& xml)
{
    IxmlFields read;
    if (const auto walked = readXmlLeaves(xml, read); !walked)
        return walked.failure();
    IxmlInfo& info = read.info;
    if (read.masterSpeed && read.currentSpeed) {
        const double ratio = *read.masterSpeed / *read.currentSpeed;
        info.recorder.speedPulled = std::abs(ratio - 1.001) < 1e-4 || std::abs(ratio - 1 / 1.001) < 1e-4;
    }
    if (!read.rate.isEmpty())
        info.fps = rateText(read.rate, read.flag);
    // Both halves are 32-bit counts; a half out of that range is no timestamp.
    if (read.high && read.low && *read.high <= 0x7fffffffLL && *read.low <= 0xffffffffLL)
        info.timestampSamples = (*read.high << 32) | *read.low;
    return std::move(info);
}
