#include "timeline/rationaltime.h"

#include <cmath>
#include <cstdlib>
#include <numeric>

RationalTime::RationalTime(qint64 numerator, qint64 denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const qint64 divisor = std::gcd(numerator, denominator);
    num_ = divisor > 1 ? numerator / divisor : numerator;
    den_ = divisor > 1 ? denominator / divisor : denominator;
    if (den_ == 0)
        den_ = 1;
}

RationalTime RationalTime::ofFrames(qint64 frames, const FrameRate& rate) { return frameDuration(rate) * frames; }

qint64 RationalTime::count(const RationalTime& unit) const
{
    // (num_/den_) / (u.num/u.den), rounded, in 128-bit so day-long counts at 192 kHz cannot spill.
    const __int128 top = __int128(num_) * unit.den_;
    const __int128 bottom = __int128(den_) * unit.num_;
    if (bottom == 0)
        return 0;
    const __int128 half = bottom / 2;
    const __int128 rounded = top >= 0 ? (top + half) / bottom : -((-top + half) / bottom);
    return qint64(rounded);
}

qint64 RationalTime::wholeCount(const RationalTime& unit) const
{
    const __int128 top = __int128(num_) * unit.den_;
    const __int128 bottom = __int128(den_) * unit.num_;
    if (bottom == 0)
        return 0;
    const __int128 quotient = top / bottom;
    return qint64(top % bottom < 0 ? quotient - 1 : quotient);
}

QString RationalTime::fcpxml() const
{
    if (den_ == 1)
        return QStringLiteral("%1s").arg(num_);
    return QStringLiteral("%1/%2s").arg(num_).arg(den_);
}

RationalTime RationalTime::operator+(const RationalTime& other) const
{
    const qint64 common = std::lcm(den_, other.den_);
    return {num_ * (common / den_) + other.num_ * (common / other.den_), common};
}

RationalTime RationalTime::operator-(const RationalTime& other) const { return *this + RationalTime(-other.num_, other.den_); }

bool RationalTime::operator<(const RationalTime& other) const
{
    return __int128(num_) * other.den_ < __int128(other.num_) * den_;
}

RationalTime frameDuration(const FrameRate& rate)
{
    if (rate.isThousandOne())
        return {1001, qint64(rate.nominal()) * 1000};
    // Whole rates, and the odd fractional one (12.5) to a thousandth of a frame a second.
    const qint64 perThousand = std::llround(rate.value() * 1000);
    return {1000, perThousand > 0 ? perThousand : 1000};
}
