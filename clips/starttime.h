#pragma once

#include "base/result.h"
#include "timecode/framerate.h"
#include "timecode/timecode.h"

#include <QString>

#include <optional>

// The moment a clip starts, as its file gives it: a count of samples since midnight at a sample
// rate (a recording's time reference), or a timecode label at the rate it counts (a camera's; the
// rate unknown where the clip names none). A recording without a time reference has none.
class StartTime {
public:
    // No start: the clip counts from midnight.
    StartTime() = default;
    // A negative count (no time reference) or sample rate gives no start.
    static StartTime ofSamples(qint64 samplesSinceMidnight, int samrate);
    static StartTime ofLabel(const QString& label, const std::optional<FrameRate>& rate);

    bool isNone() const { return kind_ == Kind::None; }
    bool isSamples() const { return kind_ == Kind::Samples; }
    bool isLabel() const { return kind_ == Kind::Label; }
    // A count's samples and their rate (0 and 0 unless isSamples).
    qint64 samples() const { return samples_; }
    int samrate() const { return samrate_; }
    // A label as the clip carries it, and its rate (empty unless isLabel).
    const QString& label() const { return label_; }
    const std::optional<FrameRate>& labelRate() const { return labelRate_; }

    // The start as a timecode at `rate`: a count becomes the frame in progress at its first
    // sample (Timecode::frameInProgress), a label is
    // brought to `rate` by real time (the frame showing then), no start is midnight. A label
    // without a rate of its own is read at `rate`.
    Result<Timecode> at(const FrameRate& rate) const;
    // The start in samples since midnight at `samrate`, the nearest sample; none for no start or
    // a label that cannot be read.
    std::optional<qint64> samplesAt(int samrate) const;
    // As the clip record writes it: the count (-1 for none) or the label.
    QString text() const;

    bool operator==(const StartTime& other) const;
    bool operator!=(const StartTime& other) const { return !(*this == other); }

private:
    enum class Kind { None, Samples, Label };
    Kind kind_ = Kind::None;
    qint64 samples_ = 0;
    int samrate_ = 0;
    QString label_;
    std::optional<FrameRate> labelRate_;
};
