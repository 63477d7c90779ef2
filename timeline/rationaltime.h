#pragma once

#include "timecode/framerate.h"

#include <QString>
#include <QtGlobal>

// Seconds as an exact fraction, as editing systems count time: a frame of 29.97 is 1001/30000 s
// and a sample of 48 kHz 1/48000 s, so a recording's offset adds to a camera's start without
// rounding. Always reduced, the denominator positive.
class RationalTime {
public:
    RationalTime() = default;
    RationalTime(qint64 numerator, qint64 denominator);
    static RationalTime ofSamples(qint64 samples, int samrate) { return {samples, samrate}; }
    // Whole frames of a rate (its true length: 1001/24000 s at 23.976).
    static RationalTime ofFrames(qint64 frames, const FrameRate& rate);

    qint64 numerator() const { return num_; }
    qint64 denominator() const { return den_; }
    double seconds() const { return double(num_) / double(den_); }
    // The nearest whole count of `unit`s (halves away from zero), and the whole ones (floor).
    qint64 count(const RationalTime& unit) const;
    qint64 wholeCount(const RationalTime& unit) const;

    // FCPXML's form: "1001/30000s", "5s", "0s".
    QString fcpxml() const;

    RationalTime operator+(const RationalTime& other) const;
    RationalTime operator-(const RationalTime& other) const;
    RationalTime operator*(qint64 factor) const { return {num_ * factor, den_}; }
    bool operator==(const RationalTime& other) const { return num_ == other.num_ && den_ == other.den_; }
    bool operator<(const RationalTime& other) const;

private:
    qint64 num_ = 0;
    qint64 den_ = 1;
};

// One frame of a rate as a fraction of a second: 1/25, 1001/30000.
RationalTime frameDuration(const FrameRate& rate);
