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
    const StartTime& start = clip.tc;
    const auto own = ownRate(clip);
    // A pulled recording's time reference counts the labels of its own timecode: on a list at the
    // counterpart rate it keeps them, as every editing system's pull-down does.
    const bool pulled = start.isSamples() && (pulledSampleRate(start.samrate()) || clip.recorder.speedPulled);
    if (pulled && own && thousandOneCounterparts(*own, rate)) {
        const auto labels = start.at(*own);
        if (!labels)
            return labels;
        return Timecode::fromFrames(rate, labels->frames());
    }
    return start.at(rate);
}

QString clipStartText(const ClipItem& clip, const FrameRate& rate)
{
    // A label already at the list's rate is shown as written.
    if (clip.tc.isLabel() && (!clip.tc.labelRate() || *clip.tc.labelRate() == rate))
        return clip.tc.label();
    const auto start = clipStart(clip, rate);
    return start ? start->text() : QStringLiteral("NA");
}
