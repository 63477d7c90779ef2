#include "clips/starttime.h"

namespace {

// num / den to the nearest whole number, halves up, for a positive den.
qint64 nearestQuotient(qint64 num, qint64 den)
{
    qint64 q = num / den;
    qint64 r = num % den;
    if (r < 0) {
        --q;
        r += den;
    }
    return 2 * r >= den ? q + 1 : q;
}

} // namespace

StartTime StartTime::ofSamples(qint64 samplesSinceMidnight, int samrate)
{
    StartTime start;
    // A negative count is how a file says it has no time reference.
    if (samplesSinceMidnight < 0 || samrate <= 0)
        return start;
    start.kind_ = Kind::Samples;
    start.samples_ = samplesSinceMidnight;
    start.samrate_ = samrate;
    return start;
}

StartTime StartTime::ofLabel(const QString& label, const std::optional<FrameRate>& rate)
{
    StartTime start;
    start.kind_ = Kind::Label;
    start.label_ = label;
    if (rate && rate->nominal() >= 1)
        start.labelRate_ = rate->forLabel(label);
    return start;
}

Result<Timecode> StartTime::at(const FrameRate& rate) const
{
    switch (kind_) {
    // Without a start a clip counts from midnight.
    case Kind::None: return Timecode::fromFrames(rate, 0);
    case Kind::Samples: return Timecode::frameInProgress(rate, samples_, samrate_);
    case Kind::Label: break;
    }
    // A label that is no label (an older record's "-1") counts from midnight.
    const QString text = label_ == QLatin1String("-1") ? QStringLiteral("00:00:00:00") : label_;
    if (!labelRate_ || *labelRate_ == rate)
        return Timecode::fromText(rate, text);
    const auto label = Timecode::fromText(*labelRate_, text);
    if (!label)
        return label;
    return label->atRate(rate);
}

std::optional<qint64> StartTime::samplesAt(int samrate) const
{
    if (samrate <= 0)
        return std::nullopt;
    if (kind_ == Kind::Samples)
        return samrate == samrate_ ? samples_ : nearestQuotient(samples_ * samrate, samrate_);
    if (kind_ != Kind::Label || !labelRate_)
        return std::nullopt;
    const auto label = Timecode::fromText(*labelRate_, label_);
    if (!label)
        return std::nullopt;
    // A frame lasts (1000 or 1001) / (1000 x nominal) seconds: whole numbers throughout.
    const qint64 frameLength = labelRate_->isThousandOne() ? 1001 : 1000;
    return nearestQuotient(label->frames() * frameLength * samrate, qint64(labelRate_->nominal()) * 1000);
}

QString StartTime::text() const
{
    switch (kind_) {
    case Kind::None: return QStringLiteral("-1");
    case Kind::Samples: return QString::number(samples_);
    case Kind::Label: break;
    }
    return label_;
}

bool StartTime::operator==(const StartTime& other) const
{
    return kind_ == other.kind_ && samples_ == other.samples_ && samrate_ == other.samrate_ && label_ == other.label_
        && labelRate_ == other.labelRate_;
}
