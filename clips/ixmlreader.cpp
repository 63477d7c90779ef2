#include "clips/ixmlreader.h"

#include "clips/wavreader.h"
#include "clips/xmlleaves.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

namespace {

// Text that is empty, negative or too large for 64 bits gives nothing, so callers can tell "not
// said" from a real 0.
std::optional<qint64> wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

bool plainDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Most are plain digits, read from the bytes; anything else as its characters read.
std::optional<qint64> wholeNumber(const QByteArray& utf8)
{
    const std::string_view digits = xmlTrimmed(utf8);
    // Eighteen digits cannot overflow.
    if (digits.size() > 18 || !plainDigits(digits))
        return wholeNumber(xmlText(utf8));
    qint64 n = 0;
    for (const char c : digits)
        n = n * 10 + (c - '0');
    return n;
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

// A decimal written as digits with at most one point, as a number: the digits and the power of
// ten are exact, so their quotient is the nearest double, as a text-to-number reader gives it.
std::optional<double> plainDecimal(std::string_view text)
{
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || whole.size() + fraction.size() > 15 || !plainDigits(whole)
        || (point != std::string_view::npos && !plainDigits(fraction)))
        return std::nullopt;
    double digits = 0;
    double scale = 1;
    for (const char c : whole)
        digits = digits * 10 + (c - '0');
    for (const char c : fraction) {
        digits = digits * 10 + (c - '0');
        scale *= 10;
    }
    return digits / scale;
}

// The same from the bytes where they are plain decimals, as most are.
std::optional<double> speedValue(const QByteArray& utf8)
{
    const std::string_view text = xmlTrimmed(utf8);
    const size_t slash = text.find('/');
    const auto n = plainDecimal(text.substr(0, slash));
    const auto d = slash == std::string_view::npos ? std::optional<double>(1.0) : plainDecimal(text.substr(slash + 1));
    if (!n || !d)
        return speedValue(xmlText(utf8));
    if (*d <= 0 || *n <= 0)
        return std::nullopt;
    return *n / *d;
}

// "25/1", "30000/1001" or "25" with the flag "DF" or "NDF".
std::optional<QString> rateText(const QString& rate, const QString& flag)
{
    const auto value = speedValue(rate);
    if (!value)
        return std::nullopt;
    // As a bext speed writes it: to the thousandth.
    const QString mark = flag.trimmed().toUpper() == QLatin1String("DF") ? QStringLiteral("DF") : QStringLiteral("ND");
    return wavRateFromNumber(QString::number(*value, 'f', 3).toDouble(), mark);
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

namespace {

// The elements read, as a tree; `Field` names each by its place in the table, which lists them
// in its order.
enum class Field {
    Root,
    Project,
    Scene,
    Take,
    Tape,
    Note,
    Circled,
    Bext,
    OriginationDate,
    Speed,
    TimecodeRate,
    TimecodeFlag,
    MasterSpeed,
    CurrentSpeed,
    TimestampHigh,
    TimestampLow,
    TimestampRate,
    FileSet,
    FamilyUid,
    TotalFiles,
    FileSetIndex,
    TrackList,
    Track,
    TrackChannel,
    TrackName,
    TrackFunction
};

constexpr XmlWanted kFields[] = {
    {"BWFXML", -1, false},
    {"PROJECT", int(Field::Root), true},
    {"SCENE", int(Field::Root), true},
    {"TAKE", int(Field::Root), true},
    {"TAPE", int(Field::Root), true},
    {"NOTE", int(Field::Root), true},
    {"CIRCLED", int(Field::Root), true},
    {"BEXT", int(Field::Root), false},
    {"BWF_ORIGINATION_DATE", int(Field::Bext), true},
    {"SPEED", int(Field::Root), false},
    {"TIMECODE_RATE", int(Field::Speed), true},
    {"TIMECODE_FLAG", int(Field::Speed), true},
    {"MASTER_SPEED", int(Field::Speed), true},
    {"CURRENT_SPEED", int(Field::Speed), true},
    {"TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI", int(Field::Speed), true},
    {"TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", int(Field::Speed), true},
    {"TIMESTAMP_SAMPLE_RATE", int(Field::Speed), true},
    {"FILE_SET", int(Field::Root), false},
    {"FAMILY_UID", int(Field::FileSet), true},
    {"TOTAL_FILES", int(Field::FileSet), true},
    {"FILE_SET_INDEX", int(Field::FileSet), true},
    {"TRACK_LIST", int(Field::Root), false},
    {"TRACK", int(Field::TrackList), false},
    {"CHANNEL_INDEX", int(Field::Track), true},
    {"NAME", int(Field::Track), true},
    {"FUNCTION", int(Field::Track), true},
};
static_assert(std::size(kFields) == size_t(Field::TrackFunction) + 1, "a field for each element read");

// Takes the fields as the document hands them over.
class IxmlFields : public XmlLeaves {
public:
    void opens(int element) override
    {
        if (Field(element) == Field::Track)
            track_ = TrackName();
    }

    void closes(int element) override
    {
        if (Field(element) == Field::Track && track_.channel > 0)
            info.recorder.tracknames << track_;
    }

    void leaf(int element, const QByteArray& text) override
    {
        // Numbers are read from the bytes; only texts kept become strings.
        const auto value = [&] { return xmlText(text); };
        switch (Field(element)) {
        case Field::Project: info.recorder.project = value(); break;
        case Field::Scene: info.scene = value(); break;
        case Field::Take: info.take = value(); break;
        case Field::Tape: info.recorder.tape = value(); break;
        case Field::Note: info.recorder.note = value(); break;
        case Field::Circled: info.recorder.circled = value().toUpper() == QLatin1String("TRUE"); break;
        case Field::OriginationDate: info.originationDate = value(); break;
        case Field::TimecodeRate: rate = value(); break;
        case Field::TimecodeFlag: flag = value(); break;
        case Field::MasterSpeed: masterSpeed = speedValue(text); break;
        case Field::CurrentSpeed: currentSpeed = speedValue(text); break;
        case Field::FamilyUid: info.recorder.familyUid = value(); break;
        case Field::TotalFiles: {
            const auto total = wholeNumber(text);
            info.recorder.totalFiles = total && *total <= 4096 ? int(*total) : 0;
            break;
        }
        case Field::FileSetIndex: info.recorder.fileSetIndex = setIndex(value()); break;
        case Field::TimestampHigh: high = wholeNumber(text); break;
        case Field::TimestampLow: low = wholeNumber(text); break;
        case Field::TimestampRate: {
            const auto samrate = wholeNumber(text);
            if (samrate && *samrate > 0 && *samrate <= 10000000)
                info.timestampRate = int(*samrate);
            break;
        }
        case Field::TrackChannel: {
            const auto index = wholeNumber(text);
            track_.channel = index && *index <= 4096 ? int(*index) : 0;
            break;
        }
        case Field::TrackName: track_.name = value(); break;
        case Field::TrackFunction: track_.function = value(); break;
        case Field::Root:
        case Field::Bext:
        case Field::Speed:
        case Field::FileSet:
        case Field::TrackList:
        case Field::Track: break;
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
};

} // namespace

Result<IxmlInfo> parseIxml(const QByteArray& xml)
{
    IxmlFields read;
    if (const auto walked = readXmlLeaves(xml, kFields, int(std::size(kFields)), read); !walked)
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
