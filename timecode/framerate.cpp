#include "timecode/framerate.h"

#include <QStringList>

#include <cmath>

namespace {

// The rates the program knows by name, each with its nominal rate and whether it runs 1000/1001
// slow; "d" variants are the same rows counted drop-frame.
struct KnownRate {
    // The rounded decimal people write, not the exact fraction 24000/1001; text is matched against
    // this form.
    double value;
    const char* text;
    int nominal;
    bool thousandOne;
};
constexpr KnownRate kKnownRates[] = {
    {23.976, "23.976", 24, true}, {24, "24", 24, false}, {25, "25", 25, false}, {29.97, "29.97", 30, true}, {30, "30", 30, false},
    {47.952, "47.952", 48, true}, {48, "48", 48, false}, {50, "50", 50, false}, {59.94, "59.94", 60, true}, {60, "60", 60, false},
};

const char* const kMenuTexts[] = {
    "23.976", "24", "25", "29.97d", "29.97", "30", "47.952", "48", "50", "59.94d", "59.94", "60", "0",
};

const char* const kIrigTexts[] = {"24", "25", "30", "29.97d", "48", "50", "59.94d", "60"};

// A rate's number: digits with an optional fraction ("25", "29.97", ".5"). Read by hand, as every
// row of a long list asks.
bool isRateNumber(const QString& text)
{
    int digitsBefore = 0;
    int at = 0;
    while (at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9')) {
        ++digitsBefore;
        ++at;
    }
    if (at == text.size())
        return digitsBefore > 0;
    if (text[at] != QLatin1Char('.'))
        return false;
    ++at;
    const int fractionStart = at;
    while (at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'))
        ++at;
    return at == text.size() && at > fractionStart;
}

bool sameValue(double a, double b) { return std::fabs(a - b) < 1e-9; }

} // namespace

Result<FrameRate> FrameRate::fromText(const QString& text)
{
    FrameRate rate;
    rate.text_ = text;
    QString number = text;
    if (number.contains(QLatin1Char('d'), Qt::CaseInsensitive)) {
        rate.dropFrame_ = true;
        number.remove(QLatin1Char('d'), Qt::CaseInsensitive);
    }
    if (!isRateNumber(number))
        return Failure{FailureKind::Invalid, QStringLiteral("unknown frame rate \"%1\"").arg(text)};
    rate.value_ = number.toDouble();
    if (rate.value_ > 1000)
        return Failure{FailureKind::OutOfRange, QStringLiteral("frame rate \"%1\" is too high").arg(text)};

    for (const KnownRate& known : kKnownRates) {
        if (sameValue(rate.value_, known.value)) {
            rate.nominal_ = known.nominal;
            rate.thousandOne_ = known.thousandOne;
            return rate;
        }
    }
    // Another rate: whole frames per second, and 1000/1001 slow when it is a whole rate slowed
    // that way (119.88 is 120000/1001, 12.5 is simply 12.5).
    rate.nominal_ = static_cast<int>(rate.value_);
    const double sped = rate.value_ * 1.001;
    rate.thousandOne_ = !sameValue(rate.value_, std::round(rate.value_)) && std::fabs(sped - std::round(sped)) < 0.0005;
    return rate;
}

FrameRate FrameRate::fromSetting(const QString& text)
{
    const auto rate = fromText(text);
    // The menu check goes by exact text, so "29.97D" falls back to the default although it parses.
    if (rate && rate->isMenuRate())
        return rate.value();
    return byDefault();
}

const FrameRate& FrameRate::byDefault()
{
    static const FrameRate rate = fromText(QStringLiteral("25")).value();
    return rate;
}

FrameRate FrameRate::forLabel(const QString& label) const
{
    // "29.97" with the label "01:00:00;00" becomes "29.97d". A rate already marked returns early,
    // so the mark is not added twice.
    if (!label.contains(QLatin1Char(';')) || !canDropFrame() || dropFrame_)
        return *this;
    return fromText(text_ + QLatin1Char('d')).value();
}

const QVector<FrameRate>& FrameRate::menuRates()
{
    static const QVector<FrameRate> rates = [] {
        QVector<FrameRate> list;
        for (const char* text : kMenuTexts)
            list << fromText(QLatin1String(text)).value();
        return list;
    }();
    return rates;
}

QString FrameRate::menuRateList()
{
    QStringList texts;
    for (const FrameRate& rate : menuRates()) {
        if (!rate.isSameAsSource())
            texts << rate.text();
    }
    return texts.join(QLatin1Char(' '));
}

std::optional<FrameRate> FrameRate::knownNear(double value, double tolerance)
{
    // The first row within tolerance wins, not the nearest: 24 with a tolerance of 0.05 gives
    // 23.976. A tolerance of 0.012 or less cannot cover both neighbours.
    for (const KnownRate& known : kKnownRates) {
        if (std::fabs(value - known.value) < tolerance)
            return fromText(QLatin1String(known.text)).value();
    }
    return std::nullopt;
}

FrameRate FrameRate::nearestKnown(double value)
{
    const KnownRate* nearest = &kKnownRates[0];
    for (const KnownRate& known : kKnownRates) {
        // The strict comparison keeps the earlier row on a tie, so 49 gives 48. A NaN compares
        // false throughout and gives 23.976.
        if (std::fabs(value - known.value) < std::fabs(value - nearest->value))
            nearest = &known;
    }
    return fromText(QLatin1String(nearest->text)).value();
}

bool FrameRate::isMenuRate() const { return menuRates().contains(*this); }

bool FrameRate::irigCarries() const
{
    for (const char* text : kIrigTexts) {
        if (text_ == QLatin1String(text))
            return true;
    }
    return false;
}

std::optional<FrameRate> FrameRate::outputRate() const
{
    // Only the 1000/1001 rates of 30 and 60 frames have a drop-frame count an output can carry.
    if (dropFrame_ && !canDropFrame())
        return std::nullopt;
    const QString drop = dropFrame_ ? QStringLiteral("d") : QString();
    // The mark follows the rate through the halving: "59.94d" becomes "29.97d".
    const auto halved = [&](const char* text) { return fromText(QLatin1String(text) + drop).value(); };
    if (sameValue(value_, 47.952))
        return halved("23.976");
    if (sameValue(value_, 48))
        return halved("24");
    if (sameValue(value_, 50))
        return halved("25");
    if (sameValue(value_, 59.94))
        return halved("29.97");
    if (sameValue(value_, 60))
        return halved("30");
    for (const double out : {23.976, 24.0, 25.0, 29.97, 30.0}) {
        if (sameValue(value_, out))
            return *this;
    }
    return std::nullopt;
}

bool meansSameAsSource(const QString& colorsystem)
{
    const auto rate = FrameRate::fromText(colorsystem);
    // Text that does not parse counts as a rate of its own, not as "same as source".
    return rate && rate->isSameAsSource();
}
