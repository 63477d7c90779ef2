#include "irig/irig_decode.h"

#include "base/zerophasefilter.h"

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
    // One second of blocks: every frame holds high and low parts, markers included.
    constexpr qint64 kWindow = 1000;
    while (!highs_.empty() && highs_.back().second <= rms)
        highs_.pop_back();
    highs_.emplace_back(blocks_, rms);
    while (!lows_.empty() && lows_.back().second >= rms)
        lows_.pop_back();
    lows_.emplace_back(blocks_, rms);
    while (highs_.front().first <= blocks_ - kWindow)
        highs_.pop_front();
    while (lows_.front().first <= blocks_ - kWindow)
        lows_.pop_front();
    const double threshold = (highs_.front().second + lows_.front().second) / 2;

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

void IrigDecoder::take(const Frame& frame)
{
    // Within a millisecond a second, the code's second is one; the blocks measure no finer.
    constexpr double kMeasurable = 0.002;
    if (!first_) {
        // A frame counts only when the next one is one second later in its time and in the
        // signal: a single frame read through a dropout could name any time.
        if (pending_ && frame.time == pending_->time + 1 && std::fabs(frame.start - pending_->start - 1.0) < 0.01) {
            first_ = pending_;
            const double measured = frame.start - pending_->start;
            secondLength_ = std::fabs(measured - 1.0) < kMeasurable ? 1.0 : measured;
            result_ = first_->time - first_->start / secondLength_;
        }
        pending_ = frame;
        return;
    }
    // Later frames that agree with the first lengthen the baseline the second is measured on.
    const double seconds = frame.time - first_->time;
    const double measured = seconds >= 1 ? (frame.start - first_->start) / seconds : 0;
    if (seconds < 1 || std::fabs(measured - secondLength_) > 0.01)
        return;
    secondLength_ = std::fabs(measured - 1.0) < kMeasurable / seconds ? 1.0 : measured;
    result_ = first_->time - first_->start / secondLength_;
    final_ = seconds >= 8;
}

std::optional<double> IrigDecoder::frameTime() const
{
    // Ten segments between the reference markers: the seconds' 8 bit positions, then 9 for each
    // of the others. Anything else is a damaged frame (a dropout, a spike, a missed marker).
    if (segments_.size() != 10 || segments_[0].size() != 8)
        return std::nullopt;
    for (int i = 1; i < 10; ++i) {
        if (segments_[i].size() != 9)
            return std::nullopt;
    }
    const int seconds = get_int_by_binary(segments_[0]);
    const int minutes = get_int_by_binary(segments_[1]);
    const int hours = get_int_by_binary(segments_[2]);
    int days = get_int_by_binary(segments_[3]);
    const QString& hundreds = segments_[4];
    days += 100 * (hundreds[0] == QLatin1Char('1')) + 200 * (hundreds[1] == QLatin1Char('1'));
    if (seconds > 59 || minutes > 59 || hours > 23 || days < 1 || days > 366)
        return std::nullopt;
    return days * 86400.0 + hours * 3600.0 + minutes * 60.0 + seconds;
}

void IrigDecoder::handle(QChar symbol)
{
    if (symbol != QLatin1Char('R')) {
        bits_ += symbol;
    } else if (previous_ != QLatin1Char('R')) {
        segments_ << bits_;
        bits_.clear();
    } else {
        if (frameStart_ > 0) {
            const auto time = frameTime();
            if (time)
                take(Frame{*time, frameStart_});
            else
                pending_.reset();
        }
        // The frame begins where its reference marker begins: the marker's leading edge is
        // IRIG's on-time point.
        frameStart_ = pulseOnset_;
        segments_.clear();
        bits_.clear();
    }
    previous_ = symbol;
}

namespace {

std::optional<IrigReading> decodeBlocks(const std::vector<double>& samples)
{
    IrigDecoder decoder;
    for (size_t i = 0; i < samples.size() && !decoder.done(); i += 8)
        decoder.addBlock(samples.data() + i, int(std::min<size_t>(8, samples.size() - i)));
    if (!decoder.result())
        return std::nullopt;
    return IrigReading{*decoder.result(), decoder.secondLength()};
}

} // namespace

std::optional<IrigReading> decodeIrig(std::vector<double> samples)
{
    std::vector<double> band = samples;
    // The carrier's band (its keying reaches a few hundred hertz either side) without hum.
    zerophase::apply(band, zerophase::Biquad::bandPass(8000, 1000, 0.7));
    if (const auto reading = decodeBlocks(band))
        return reading;
    return decodeBlocks(samples);
}
