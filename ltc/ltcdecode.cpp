#include "ltc/ltcdecode.h"

#include <ltc.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A decoded frame: its count since midnight and where it begins.
struct Frame {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frame = 0;
    bool drop = false;
    double at = 0;
};

// The signal squared up, and the times of its edges: where the input crossed zero, between
// samples, at each flip of the square wave.
struct Squared {
    std::vector<float> square;
    std::vector<double> edges;
};

// The signal as a clean square wave: a level flips only once the input passes a threshold of the
// other sign, and the flip is placed at the zero crossing before it. Noise below the threshold
// (silence before the code, hum) makes no edges, which the decoder would otherwise take as bits.
Squared squaredUp(const std::vector<float>& samples, int samrate)
{
    // The signal's level: a high percentile of 10 ms block peaks, so one click does not set it.
    const size_t block = size_t(std::max(1, samrate / 100));
    std::vector<float> peaks;
    for (size_t i = 0; i < samples.size(); i += block) {
        float peak = 0;
        for (size_t j = i; j < std::min(samples.size(), i + block); ++j)
            peak = std::max(peak, std::fabs(samples[j]));
        peaks.push_back(peak);
    }
    if (peaks.empty())
        return {};
    const auto nth = peaks.begin() + std::ptrdiff_t(double(peaks.size() - 1) * 0.98);
    std::nth_element(peaks.begin(), nth, peaks.end());
    const float threshold = *nth * 0.3f;
    if (threshold <= 0)
        return {};

    Squared squared;
    std::vector<float>& square = squared.square;
    square.assign(samples.size(), 0.0f);
    float level = 0;
    size_t lastCrossing = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i > 0 && (samples[i] >= 0) != (samples[i - 1] >= 0))
            lastCrossing = i;
        const float wanted = samples[i] > threshold ? 1.0f : samples[i] < -threshold ? -1.0f : level;
        if (wanted != level) {
            std::fill(square.begin() + std::ptrdiff_t(lastCrossing), square.begin() + std::ptrdiff_t(i), wanted);
            if (lastCrossing > 0) {
                const double before = samples[lastCrossing - 1];
                const double after = samples[lastCrossing];
                squared.edges.push_back(double(lastCrossing - 1) + before / (before - after));
            }
            level = wanted;
        }
        square[i] = level;
    }
    return squared;
}

// The decoder places a frame's start within a few samples; the edge that starts its first bit
// cell, nearest that place, is where it really begins.
double edgeNear(const std::vector<double>& edges, double at, double within)
{
    const auto next = std::lower_bound(edges.begin(), edges.end(), at);
    double best = at;
    double distance = within;
    for (auto it = next == edges.begin() ? next : next - 1; it != edges.end() && it <= next; ++it) {
        if (std::fabs(*it - at) <= distance) {
            distance = std::fabs(*it - at);
            best = *it;
        }
    }
    return best;
}

std::vector<Frame> decodeFrames(Squared squared, int samrate)
{
    std::vector<float>& square = squared.square;
    std::vector<Frame> frames;
    const std::unique_ptr<LTCDecoder, decltype(&ltc_decoder_free)> decoder(ltc_decoder_create(samrate / 25, 32),
                                                                           &ltc_decoder_free);
    if (!decoder)
        return frames;
    const size_t chunk = 1024;
    for (size_t at = 0; at < square.size(); at += chunk) {
        const size_t count = std::min(chunk, square.size() - at);
        ltc_decoder_write_float(decoder.get(), square.data() + at, count, ltc_off_t(at));
        LTCFrameExt found;
        while (ltc_decoder_read(decoder.get(), &found)) {
            if (found.reverse)
                continue;
            const LTCFrame& f = found.ltc;
            // Digits out of their range are a misread frame, not a time.
            if (f.frame_units > 9 || f.secs_units > 9 || f.mins_units > 9 || f.hours_units > 9)
                continue;
            Frame frame;
            frame.hours = int(f.hours_tens) * 10 + int(f.hours_units);
            frame.minutes = int(f.mins_tens) * 10 + int(f.mins_units);
            frame.seconds = int(f.secs_tens) * 10 + int(f.secs_units);
            frame.frame = int(f.frame_tens) * 10 + int(f.frame_units);
            frame.drop = f.dfbit != 0;
            // A quarter of a bit cell: less than the half cell between the edges of a 1 bit.
            const double quarterCell = double(found.off_end - found.off_start + 1) / 80.0 / 4.0;
            frame.at = edgeNear(squared.edges, double(found.off_start), quarterCell);
            if (frame.hours < 24 && frame.minutes < 60 && frame.seconds < 60)
                frames.push_back(frame);
        }
    }
    return frames;
}

// The frame's count since midnight at a nominal rate, or -1 for a label that rate never shows.
qint64 frameIndex(const Frame& f, int nominal)
{
    if (f.frame >= nominal)
        return -1;
    const qint64 minutes = qint64(f.hours) * 60 + f.minutes;
    qint64 index = (minutes * 60 + f.seconds) * nominal + f.frame;
    if (f.drop && nominal == 30) {
        // Drop-frame: labels 0 and 1 are skipped at every minute but each tenth.
        if (f.seconds == 0 && f.frame < 2 && minutes % 10 != 0)
            return -1;
        index -= 2 * (minutes - minutes / 10);
    }
    return index;
}

int nominalFromSpacing(double spacing, int samrate)
{
    const double rate = double(samrate) / spacing;
    int best = 24;
    for (int nominal : {24, 25, 30}) {
        if (std::fabs(rate - nominal) < std::fabs(rate - best))
            best = nominal;
    }
    return best;
}

// Frames in one run: each one frame length after the one before and counting up by one.
std::vector<Frame> firstRun(const std::vector<Frame>& frames, int samrate, int* nominal)
{
    // One frame lasts between 1/30 and 1/23.976 s; a little room either side for edge jitter.
    const double shortest = samrate / 31.0;
    const double longest = samrate / 23.0;
    std::vector<Frame> run;
    for (const Frame& f : frames) {
        if (!run.empty()) {
            const Frame& last = run.back();
            const double spacing = f.at - last.at;
            if (run.size() == 1 && spacing >= shortest && spacing <= longest)
                *nominal = nominalFromSpacing(spacing, samrate);
            const qint64 lastIndex = frameIndex(last, *nominal);
            const bool follows = spacing >= shortest && spacing <= longest && f.drop == last.drop && lastIndex >= 0
                && frameIndex(f, *nominal) == lastIndex + 1;
            if (follows) {
                run.push_back(f);
                continue;
            }
            if (run.size() >= 3)
                return run;
        }
        run.assign(1, f);
    }
    if (run.size() < 3)
        run.clear();
    return run;
}

// The rate of a run from its measured frame length: the nominal rate or its 1000/1001 form.
QString rateOf(double framesPerSecond, int nominal, bool drop)
{
    if (nominal == 25)
        return QStringLiteral("25");
    if (nominal == 30 && drop)
        return QStringLiteral("29.97d");
    const double slowed = nominal * 1000.0 / 1001.0;
    const bool isSlowed = std::fabs(framesPerSecond - slowed) < std::fabs(framesPerSecond - nominal);
    if (nominal == 24)
        return isSlowed ? QStringLiteral("23.976") : QStringLiteral("24");
    return isSlowed ? QStringLiteral("29.97") : QStringLiteral("30");
}

} // namespace

std::optional<LtcStart> findLtcStart(const std::vector<float>& samples, int samrate)
{
    if (samrate <= 0)
        return std::nullopt;
    int nominal = 25;
    const std::vector<Frame> run = firstRun(decodeFrames(squaredUp(samples, samrate), samrate), samrate, &nominal);
    if (run.empty())
        return std::nullopt;

    // The frame length from the run, leaving out its first frame, whose leading edge the decoder
    // may place a little off; then where frame 0 begins, as the median of every frame's estimate.
    const size_t n = run.size();
    const double length = (run[n - 1].at - run[1].at) / double(n - 2);
    std::vector<double> origins;
    for (size_t k = 0; k < n; ++k)
        origins.push_back(run[k].at - double(k) * length);
    std::nth_element(origins.begin(), origins.begin() + std::ptrdiff_t(n / 2), origins.end());
    const double origin = origins[n / 2];

    LtcStart start;
    start.rate = rateOf(samrate / length, nominal, run[0].drop);
    const bool slowed
        = start.rate != QLatin1String("24") && start.rate != QLatin1String("25") && start.rate != QLatin1String("30");
    // Samples in one frame of the code's own clock, and frames in a day of labels.
    const double frameSamples = double(samrate) * (slowed ? 1001.0 : 1000.0) / (nominal * 1000.0);
    const qint64 dayFrames = run[0].drop && nominal == 30 ? 2589408 : qint64(86400) * nominal;
    double startFrames = double(frameIndex(run[0], nominal)) - origin / frameSamples;
    if (startFrames < 0)
        startFrames += double(dayFrames);
    start.samples = qint64(std::llround(startFrames * frameSamples));
    start.firstFrameAt = qint64(std::llround(origin));
    return start;
}
