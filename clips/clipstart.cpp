#include "clips/clipstart.h"

#include <cmath>

namespace {

// Recorders pulled 0.1% down or up run at these sample rates.
bool pulledSampleRate(int samrate) { return samrate == 48048 || samrate == 47952; }

// True when a rate is the 1000/1001 counterpart of another: 30 and 29.97, 24 and 23.976.
bool thousandOneCounterparts(const FrameRate& a, const FrameRate& b)
{
    return a.nominal() == b.nominal() && a.isThousandOne() != b.isThousandOne();
}

} // namespace

std::optional<FrameRate> ownRate(const ClipItem& clip)
{
    if (!clip.fps)
        return std::nullopt;
    const auto rate = FrameRate::fromText(*clip.fps);
    if (!rate || rate->isSameAsSource() || rate->nominal() < 1)
        return std::nullopt;
    return rate.value();
}

Result<Timecode> clipStart(const ClipItem& clip, const FrameRate& rate)
{
    const auto own = ownRate(clip);
    if (const auto* samples = std::get_if<qint64>(&clip.tc)) {
        const int samrate = clip.samrate.value_or(48000);
        // A pulled recording's time reference counts the labels of its own timecode: on a list
        // at the counterpart rate it keeps them, as every editing system's pull-down does.
        const bool pulled = pulledSampleRate(samrate) || clip.recorder.speedPulled;
        if (pulled && own && thousandOneCounterparts(*own, rate)) {
            const auto labels = Timecode::fromSamples(own->text(), *samples, samrate);
            if (!labels)
                return labels;
            return Timecode::fromFrames(rate.text(), labels->frames());
        }
        return Timecode::fromSamples(rate.text(), *samples, samrate);
    }
    QString text = std::get<QString>(clip.tc);
    if (text == QLatin1String("-1"))
        text = QStringLiteral("00:00:00:00");
    if (!own || own->text() == rate.text())
        return Timecode::fromText(rate.text(), text);
    const auto label = Timecode::fromText(own->text(), text);
    if (!label)
        return label;
    return label->atRate(rate.text());
}

QString clipStartText(const ClipItem& clip, const FrameRate& rate)
{
    if (const auto* text = std::get_if<QString>(&clip.tc)) {
        const auto own = ownRate(clip);
        if (!own || own->text() == rate.text())
            return *text;
    }
    const auto start = clipStart(clip, rate);
    return start ? start->text() : QStringLiteral("NA");
}
