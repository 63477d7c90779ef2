#pragma once

#include "base/result.h"
#include "timecode/framerate.h"

#include <QString>

// A frame count at a frame rate, and every form derived from the two: timecode text, fields,
// seconds of real time. The rate's drop-frame mode decides the counting. Values are made through
// the factories, which refuse a rate no frame can be counted at ("same as source", below one
// frame a second) or a text that cannot be read.
class Timecode {
public:
    static Result<Timecode> fromText(const FrameRate& rate, const QString& timecode);
    // A label as a person types one: hours 0-23, minutes and seconds 0-59, frames below the
    // rate's count a second; anything else is refused (fromText counts such fields on).
    static Result<Timecode> fromLabel(const FrameRate& rate, const QString& timecode);
    static Result<Timecode> fromFrames(const FrameRate& rate, qint64 frames);
    // The calculator's conversions: the nearest frame, halves to the even one (0.5 s at 25 is
    // frame 12, 1.5 s frame 38).
    static Result<Timecode> fromSeconds(const FrameRate& rate, double seconds);
    static Result<Timecode> fromSamples(const FrameRate& rate, qint64 samples, int samrate = 48000);
    // A clip's start: the frame in progress at its first sample (floor). A count of samples is
    // the nearest sample to the instant a recorder meant, so it may stand up to half a sample
    // before a frame's edge that falls between two samples: the count is taken at its sample's
    // later edge. Whole numbers throughout.
    static Result<Timecode> frameInProgress(const FrameRate& rate, qint64 samples, int samrate);
    // The same for an instant in seconds (a decoded IRIG time), within half a microsecond.
    static Result<Timecode> frameInProgress(const FrameRate& rate, double seconds);

    // The frame of `rate` showing at this one's instant (floor), in exact arithmetic: a label
    // counts frames of its rate's true length since midnight (1001/30000 s at 29.97).
    Result<Timecode> atRate(const FrameRate& rate) const;

    qint64 frames() const { return frames_; }
    const FrameRate& rate() const { return rate_; }
    // The rate's text without its drop-frame mark, and as it was given.
    QString framerate() const;
    QString exactFramerate() const { return rate_.text(); }
    int nominalRate() const { return rate_.nominal(); }
    bool dropFrame() const { return rate_.isDropFrame(); }
    bool fractionFrame() const { return fractionFrame_; }
    int dropCount() const { return dropCount_; }

    // Seconds of real time; hours beyond one day are kept.
    double secs() const;
    // The stored and shown form: HH:MM:SS:FF, ";" before the frames for drop-frame, or
    // HH:MM:SS.mmm for a value parsed from a fraction-of-second text. Wraps at one day.
    QString text() const;

    struct Fields {
        qint64 hours = 0;
        qint64 minutes = 0;
        qint64 seconds = 0;
        qint64 frame = 0;
    };
    Fields fields() const;

private:
    explicit Timecode(const FrameRate& rate);
    static Result<Timecode> withRate(const FrameRate& rate);
    qint64 secondsToFrames(double seconds) const;
    Result<qint64> textToFrames(const QString& timecode);
    qint64 dayLength() const;

    FrameRate rate_;
    qint64 frames_ = 0;
    int dropCount_ = 0;
    bool fractionFrame_ = false;
};
