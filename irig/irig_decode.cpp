#include "irig/irig_decode.h"

#include <cmath>

namespace {

// Weight of each bit position within a segment; positions 4 and 9 are index bits.
const int pVal[12] = {1, 2, 4, 8, 0, 10, 20, 40, 80, 0, 100, 200};

} // namespace

QChar ptype(int milliseconds)
{
    if (milliseconds >= 8)
        return QLatin1Char('R');
    if (milliseconds >= 5)
        return QLatin1Char('1');
    return QLatin1Char('0');
}

int get_int_by_binary(const QString& segment)
{
    if (segment.size() > 12)
        return 0;
    int value = 0;
    for (int i = 0; i < segment.size(); ++i) {
        if (segment[i] == QLatin1Char('1'))
            value += pVal[i];
    }
    return value;
}

bool IrigDecoder::addBlock(const double* samples, int count)
{
    if (done() || count <= 0)
        return done();
    double squares = 0;
    for (int i = 0; i < count; ++i)
        squares += samples[i] * samples[i];
    const double rms = std::sqrt(squares / count);
    ++blocks_;
    rmsSum_ += rms;
    const double threshold = rmsSum_ / double(blocks_);

    if (rms > threshold) {
        if (pulse_ == 0)
            pulseOnset_ = double(blocks_ - 1) / 1000.0;
        ++pulse_;
    } else if (pulse_ > 1) {
        handle(ptype(pulse_));
        pulse_ = 0;
    }
    // A single block above the threshold is no pulse: its millisecond joins the next one.
    return done();
}

void IrigDecoder::handle(QChar symbol)
{
    if (symbol != QLatin1Char('R')) {
        bits_ += symbol;
    } else if (previous_ != QLatin1Char('R')) {
        segments_ << bits_;
        bits_.clear();
    } else if (segments_.size() == 10 && frameStart_ > 0) {
        int days = get_int_by_binary(segments_[3]);
        const QString& hundreds = segments_[4];
        if (hundreds.size() >= 2)
            days += 100 * (hundreds[0] == QLatin1Char('1')) + 200 * (hundreds[1] == QLatin1Char('1'));
        const double irigSeconds = days * 86400.0 + get_int_by_binary(segments_[2]) * 3600.0
            + get_int_by_binary(segments_[1]) * 60.0 + get_int_by_binary(segments_[0]);
        result_ = irigSeconds - frameStart_;
    } else {
        // The frame begins where its reference marker begins: the marker's leading edge is
        // IRIG's on-time point.
        frameStart_ = pulseOnset_;
        segments_.clear();
    }
    previous_ = symbol;
}
