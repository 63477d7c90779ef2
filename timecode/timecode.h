#pragma once

#include "base/result.h"

#include <QString>

// A frame count at a frame rate, and every form derived from the two: timecode text, fields,
// seconds of real time. Rates are texts such as "25", "29.97d" or "119.88", read as a FrameRate; a "d" anywhere asks
// for drop-frame counting. Values are made through the factories, which refuse a rate or a text
// that cannot be read.
class Timecode {
public:
    static Result<Timecode> fromText(const QString& framerate, const QString& timecode);
    // A label as a person types one: hours 0-23, minutes and seconds 0-59, frames below the
    // rate's count a second; anything else is refused (fromText counts such fields on).
    static Result<Timecode> fromLabel(const QString& framerate, const QString& timecode);
    static Result<Timecode> fromFrames(const QString& framerate, qint64 frames);
    static Result<Timecode> fromSeconds(const QString& framerate, double seconds);
    static Result<Timecode> fromSamples(const QString& framerate, qint64 samples, int samrate = 48000);

    // The frame of `framerate` showing at this one's instant (floor), in exact arithmetic: a
    // label counts frames of its rate's true length since midnight (1001/30000 s at 29.97).
    Result<Timecode> atRate(const QString& framerate) const;

    qint64 frames() const { return frames_; }
    QString framerate() const { return framerate_; }
    QString exactFramerate() const { return exactFramerate_; }
    int nominalRate() const { return nominal_; }
    bool dropFrame() const { return dropFrame_; }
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
    Timecode() = default;
    static Result<Timecode> withRate(const QString& framerate);
    qint64 secondsToFrames(double seconds) const;
    Result<qint64> textToFrames(const QString& timecode);
    qint64 dayLength() const;

    qint64 frames_ = 0;
    QString framerate_;
    QString exactFramerate_;
    double rateValue_ = 0.0;
    int nominal_ = 0;
    int dropCount_ = 0;
    bool dropFrame_ = false;
    bool fractionFrame_ = false;
    bool thousandOneRate_ = false;
};
