#include "ltc/ltcdecode.h"

#include "base/zerophasefilter.h"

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

// Below the slowest code's lowest tone (a 0 bit at 23.976 frames: 959 Hz), above hum's
// strongest harmonics.
constexpr double kHumCutoffHz = 400;

// The signal as a clean square wave: a level flips only once the input passes a threshold of the
// other sign, and the flip is placed at the zero crossing before it. Noise below the threshold
// (silence before the code, hum) makes no edges, which the decoder would otherwise take as bits.
// The input is first centred on its mean over a tenth of a second, so a DC offset as large as the
// code's own peak still crosses zero at the code's edges. The threshold follows the code's level
// where it is read: a third of the median 10 ms block peak within half a second either side, so a
// loud pop or buzz elsewhere does not raise it; never below a tenth of the loudest blocks' level,
// so noise far below the code stays quiet.
Squared squaredUp(const std::vector<float>& input, int samrate)
{
    const size_t n = input.size();
    std::vector<double> sums(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i)
        sums[i + 1] = sums[i] + input[i];
    const size_t half = size_t(std::max(1, samrate / 20));
    std::vector<float> samples(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t from = i > half ? i - half : 0;
        const size_t to = std::min(n, i + half + 1);
        samples[i] = float(input[i] - (sums[to] - sums[from]) / double(to - from));
    }
    // Mains hum and its low harmonics lie far below the code's bit rate (960 Hz and up): taken off
    // without moving an edge, they no longer cross the threshold with the code.
    zerophase::apply(samples, zerophase::Biquad::highPass(samrate, kHumCutoffHz));

    const size_t block = size_t(std::max(1, samrate / 100));
    std::vector<float> peaks;
    for (size_t i = 0; i < n; i += block) {
        float peak = 0;
        for (size_t j = i; j < std::min(n, i + block); ++j)
            peak = std::max(peak, std::fabs(samples[j]));
        peaks.push_back(peak);
    }
    if (peaks.empty())
        return {};
    std::vector<float> sorted = peaks;
    const auto nth = sorted.begin() + std::ptrdiff_t(double(sorted.size() - 1) * 0.98);
    std::nth_element(sorted.begin(), nth, sorted.end());
    const float floor = *nth * 0.1f;
    if (floor <= 0)
        return {};
    constexpr size_t kReach = 50; // blocks either side: half a second
    std::vector<float> thresholds(peaks.size());
    std::vector<float> window;
    for (size_t k = 0; k < peaks.size(); ++k) {
        const size_t from = k > kReach ? k - kReach : 0;
        const size_t to = std::min(peaks.size(), k + kReach + 1);
        window.assign(peaks.begin() + std::ptrdiff_t(from), peaks.begin() + std::ptrdiff_t(to));
        const auto middle = window.begin() + std::ptrdiff_t(window.size() / 2);
        std::nth_element(window.begin(), middle, window.end());
        thresholds[k] = std::max(*middle, floor) * 0.3f;
    }

    Squared squared;
    std::vector<float>& square = squared.square;
    square.assign(samples.size(), 0.0f);
    float level = 0;
    size_t lastCrossing = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i > 0 && (samples[i] >= 0) != (samples[i - 1] >= 0))
            lastCrossing = i;
        const float threshold = thresholds[i / block];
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

// Frames bridging a dropout: a run holds frames up to this many frame lengths apart.
constexpr qint64 kLongestGap = 8;

struct Run {
    std::vector<Frame> frames;
    std::vector<qint64> index; // each frame's label as a count since midnight
    int nominal = 25;
};

// The nominal rate at which two frames' labels agree with their distance: as many frame lengths
// apart as their labels are, to within a few samples of a frame's length at that rate or its
// 1000/1001 form. 0 when none does (a frame the decoder placed off, after silence or a dropout).
int agreeingNominal(const Frame& a, const Frame& b, int samrate)
{
    const double spacing = b.at - a.at;
    for (int nominal : {24, 25, 30}) {
        const qint64 ia = frameIndex(a, nominal);
        const qint64 ib = frameIndex(b, nominal);
        const qint64 steps = ib - ia;
        if (ia < 0 || ib < 0 || steps < 1 || steps > kLongestGap || a.drop != b.drop)
            continue;
        const double length = spacing / double(steps);
        for (const double slowing : {1.0, 1.001}) {
            const double expected = samrate * slowing / nominal;
            if (std::fabs(length - expected) <= 2.0 + expected / 1000)
                return nominal;
        }
    }
    return 0;
}

// The first run of at least three frames whose labels agree with their places: each one as many
// frame lengths after the last as its label counts on, to within a few samples, so a
// code read through dropouts (a lost frame, a cut) still runs, and a misread or misplaced frame
// (the decoder's first after silence may be hundreds of samples off) falls out of it.
Run firstRun(const std::vector<Frame>& frames, int samrate)
{
    for (size_t i = 0; i + 2 < frames.size(); ++i) {
        for (size_t j = i + 1; j < frames.size() && frames[j].at - frames[i].at <= kLongestGap * samrate / 23.0; ++j) {
            const int nominal = agreeingNominal(frames[i], frames[j], samrate);
            if (nominal == 0)
                continue;
            Run run;
            run.nominal = nominal;
            run.frames = {frames[i], frames[j]};
            run.index = {frameIndex(frames[i], nominal), frameIndex(frames[j], nominal)};
            for (size_t k = j + 1; k < frames.size(); ++k) {
                const double length = (run.frames.back().at - run.frames[0].at) / double(run.index.back() - run.index[0]);
                if (frames[k].at - run.frames.back().at > kLongestGap * length * 1.5)
                    break;
                const qint64 index = frameIndex(frames[k], nominal);
                const double expected = run.frames.back().at + double(index - run.index.back()) * length;
                if (index <= run.index.back() || frames[k].drop != frames[i].drop
                    || std::fabs(frames[k].at - expected) > 2.0 + length / 400)
                    continue;
                run.frames.push_back(frames[k]);
                run.index.push_back(index);
            }
            if (run.frames.size() >= 3)
                return run;
        }
    }
    return {};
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

// The rate of three or more frames in a row at 50 to 60 frames a second, each with a new label:
// a code that runs, but at a rate timecode lists are not counted at.
QString fastRate(const std::vector<Frame>& frames, int samrate)
{
    size_t inRow = 1;
    for (size_t i = 1; i < frames.size(); ++i) {
        const double spacing = frames[i].at - frames[i - 1].at;
        const bool fast = spacing >= samrate / 62.0 && spacing <= samrate / 47.0;
        const bool moved = frames[i].frame != frames[i - 1].frame || frames[i].seconds != frames[i - 1].seconds;
        inRow = fast && moved ? inRow + 1 : 1;
        if (inRow >= 3) {
            const double rate = samrate / spacing;
            if (rate < 55)
                return QStringLiteral("50");
            return std::fabs(rate - 60000.0 / 1001.0) < std::fabs(rate - 60.0) ? QStringLiteral("59.94") : QStringLiteral("60");
        }
    }
    return QString();
}

} // namespace

std::optional<LtcStart> findLtcStart(const std::vector<float>& samples, int samrate, QString* unsupportedRate)
{
    if (samrate <= 0)
        return std::nullopt;
    const std::vector<Frame> frames = decodeFrames(squaredUp(samples, samrate), samrate);
    const Run run = firstRun(frames, samrate);
    if (run.frames.empty()) {
        if (unsupportedRate)
            *unsupportedRate = fastRate(frames, samrate);
        return std::nullopt;
    }
    const int nominal = run.nominal;

    // The frame length from the run, leaving out its first frame, whose leading edge the decoder
    // may place a little off; then where the first frame begins, as the median of every frame's
    // estimate, each counted back by its label.
    const size_t n = run.frames.size();
    const double length = (run.frames[n - 1].at - run.frames[1].at) / double(run.index[n - 1] - run.index[1]);
    std::vector<double> origins;
    for (size_t k = 0; k < n; ++k)
        origins.push_back(run.frames[k].at - double(run.index[k] - run.index[0]) * length);
    std::nth_element(origins.begin(), origins.begin() + std::ptrdiff_t(n / 2), origins.end());
    const double origin = origins[n / 2];

    LtcStart start;
    start.rate = FrameRate::fromText(rateOf(samrate / length, nominal, run.frames[0].drop)).value();
    const bool slowed = start.rate.isThousandOne();
    // Samples in one frame of the code's own clock, and frames in a day of labels.
    const double frameSamples = double(samrate) * (slowed ? 1001.0 : 1000.0) / (nominal * 1000.0);
    const qint64 dayFrames = run.frames[0].drop && nominal == 30 ? 2589408 : qint64(86400) * nominal;
    double startFrames = double(run.index[0]) - origin / frameSamples;
    if (startFrames < 0)
        startFrames += double(dayFrames);
    start.samples = qint64(std::llround(startFrames * frameSamples));
    start.firstFrameAt = qint64(std::llround(origin));
    return start;
}
