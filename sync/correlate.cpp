#include "sync/correlate.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <numeric>

namespace {

// FFTW's planner is not thread-safe; plans are made and destroyed one at a time.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// Makes a plan (under the planner's lock), runs it once and destroys it.
template <typename MakePlan> void executeOnce(MakePlan makePlan)
{
    fftwf_plan plan;
    {
        std::lock_guard<std::mutex> guard(plannerLock());
        plan = makePlan();
    }
    fftwf_execute(plan);
    std::lock_guard<std::mutex> guard(plannerLock());
    fftwf_destroy_plan(plan);
}

// FFTW's aligned buffers, each freed once: not copyable.
struct FloatBuffer {
    float* data;
    explicit FloatBuffer(size_t n) : data(fftwf_alloc_real(n)) {}
    FloatBuffer(const FloatBuffer&) = delete;
    FloatBuffer& operator=(const FloatBuffer&) = delete;
    ~FloatBuffer() { fftwf_free(data); }
};

struct ComplexBuffer {
    fftwf_complex* data;
    explicit ComplexBuffer(size_t n) : data(fftwf_alloc_complex(n)) {}
    ComplexBuffer(const ComplexBuffer&) = delete;
    ComplexBuffer& operator=(const ComplexBuffer&) = delete;
    ~ComplexBuffer() { fftwf_free(data); }
};

double meanOf(const std::vector<float>& signal)
{
    return signal.empty() ? 0 : std::accumulate(signal.begin(), signal.end(), 0.0) / double(signal.size());
}

// The spectrum of the signal less its mean, zero-padded to `size`.
void spectrum(const std::vector<float>& signal, double mean, size_t size, FloatBuffer& time, ComplexBuffer& freq)
{
    for (size_t i = 0; i < size; ++i)
        time.data[i] = i < signal.size() ? float(signal[i] - mean) : 0.0f;
    executeOnce([&] { return fftwf_plan_dft_r2c_1d(int(size), time.data, freq.data, FFTW_ESTIMATE); });
}

// The shortest transform of at least `atLeast` points that FFTW runs fast: an even product of
// twos, threes and fives. A power of two alone can be nearly twice what is needed (a minute
// searched in 80 seconds at 8 kHz needs 640,000 points, which is 2^10 * 5^4, not 2^20).
size_t transformSize(size_t atLeast)
{
    size_t best = 2;
    while (best < atLeast)
        best <<= 1;
    for (size_t threes = 1; threes < best; threes *= 3) {
        for (size_t odd = threes; odd < best; odd *= 5) {
            size_t size = odd * 2;
            while (size < atLeast)
                size <<= 1;
            best = std::min(best, size);
        }
    }
    return best;
}

// Running sums of squares less the mean, so any stretch's energy is one subtraction; only the
// whole sum (the last) where `whole`: a probe that lies wholly inside at every lag counted needs
// no other.
std::vector<double> energySums(const std::vector<float>& signal, double mean, bool whole = false)
{
    std::vector<double> sums;
    sums.reserve(whole ? 2 : signal.size() + 1);
    double sum = 0;
    sums.push_back(sum);
    for (const float sample : signal) {
        sum += (sample - mean) * (sample - mean);
        if (!whole)
            sums.push_back(sum);
    }
    if (whole)
        sums.push_back(sum);
    return sums;
}

} // namespace

namespace {

// The normalised correlation at every lag where the two overlap by at least `minOverlap`
// samples, from the first such lag (`firstLag`), with a 0 either side: the lags outside are not
// counted, and a peak at the edge is refined against them as against any place not counted.
struct Scores {
    long long firstLag = 0;
    std::vector<double> values; // values[1] is the first lag's
};

Scores scores(const std::vector<float>& reference, const std::vector<float>& probe, long long minOverlap)
{
    const long long n = (long long)reference.size();
    const long long m = (long long)probe.size();
    // Lags from -(m - minOverlap) to n - minOverlap, without wrapping round: no longer a
    // transform than the search needs.
    const size_t size = transformSize(size_t(n + m - minOverlap));
    const size_t bins = size / 2 + 1;

    FloatBuffer time(size);
    ComplexBuffer ref(bins);
    ComplexBuffer pro(bins);
    const double referenceMean = meanOf(reference);
    const double probeMean = meanOf(probe);
    spectrum(reference, referenceMean, size, time, ref);
    spectrum(probe, probeMean, size, time, pro);
    // The cross-correlation's spectrum: the reference's times the probe's conjugate.
    for (size_t k = 0; k < bins; ++k) {
        const std::complex<float> a(ref.data[k][0], ref.data[k][1]);
        const std::complex<float> b(pro.data[k][0], pro.data[k][1]);
        const std::complex<float> c = a * std::conj(b);
        ref.data[k][0] = c.real();
        ref.data[k][1] = c.imag();
    }
    executeOnce([&] { return fftwf_plan_dft_c2r_1d(int(size), ref.data, time.data, FFTW_ESTIMATE); });

    const std::vector<double> refEnergy = energySums(reference, referenceMean);
    const bool whole = minOverlap == m;
    const std::vector<double> probeEnergy = energySums(probe, probeMean, whole);
    // Normalised by the energy of the overlapping stretches, so a loud or quiet stretch weighs the
    // same; lags with too little overlap are not counted.
    Scores score;
    score.firstLag = -(m - minOverlap);
    const long long lastLag = n - minOverlap;
    score.values.assign(size_t(lastLag - score.firstLag + 3), 0.0);
    for (long long lag = score.firstLag; lag <= lastLag; ++lag) {
        const long long from = std::max(0LL, -lag);
        const long long to = std::min(m, n - lag);
        const double ep = whole ? probeEnergy[1] : probeEnergy[size_t(to)] - probeEnergy[size_t(from)];
        const double er = refEnergy[size_t(to + lag)] - refEnergy[size_t(from + lag)];
        if (ep <= 1e-12 || er <= 1e-12)
            continue;
        const double raw = time.data[lag >= 0 ? size_t(lag) : size + size_t(lag)] / double(size);
        // A microphone wired the other way round hears the same sound inverted: the size of the
        // correlation counts, not its sign.
        score.values[size_t(lag - score.firstLag + 1)] = std::fabs(raw) / std::sqrt(ep * er);
    }
    return score;
}

// Where a peak lies between samples: the vertex of the parabola through it and its neighbours.
double refined(const std::vector<double>& score, size_t at)
{
    if (at == 0 || at + 1 >= score.size())
        return 0;
    const double left = score[at - 1];
    const double right = score[at + 1];
    const double curve = left - 2 * score[at] + right;
    return curve < 0 ? 0.5 * (left - right) / curve : 0;
}

} // namespace

std::vector<WaveformMatch> bestMatches(const std::vector<float>& reference, const std::vector<float>& probe, long long minOverlap,
                                       long long exclusion, int count)
{
    const long long n = (long long)reference.size();
    const long long m = (long long)probe.size();
    minOverlap = std::max(1LL, std::min(minOverlap, m));
    if (n < minOverlap || m < minOverlap)
        return {};
    const Scores scored = scores(reference, probe, minOverlap);
    const std::vector<double>& score = scored.values;
    std::vector<size_t> peaks;
    for (int k = 0; k < count; ++k) {
        size_t best = score.size();
        for (size_t i = 0; i < score.size(); ++i) {
            const bool taken = std::any_of(peaks.begin(), peaks.end(),
                                           [&](size_t p) { return std::llabs((long long)i - (long long)p) <= exclusion; });
            if (!taken && score[i] > 0 && (best == score.size() || score[i] > score[best]))
                best = i;
        }
        if (best == score.size())
            break;
        peaks.push_back(best);
    }
    std::vector<WaveformMatch> matches;
    for (size_t peak : peaks) {
        double next = 0;
        for (size_t i = 0; i < score.size(); ++i) {
            if (std::llabs((long long)i - (long long)peak) > exclusion)
                next = std::max(next, score[i]);
        }
        WaveformMatch match;
        match.lag = (long long)peak - 1 + scored.firstLag;
        match.fineLag = double(match.lag) + refined(score, peak);
        match.peak = score[peak];
        // Nothing else anywhere (a single burst in silence): the ratio is as high as it can be,
        // and the peak's own height still has to be enough.
        match.confidence = next > 1e-9 ? score[peak] / next : 1e9;
        matches.push_back(match);
    }
    return matches;
}

std::optional<WaveformMatch> bestMatch(const std::vector<float>& reference, const std::vector<float>& probe, long long minOverlap,
                                       long long exclusion)
{
    const auto matches = bestMatches(reference, probe, minOverlap, exclusion, 1);
    if (matches.empty())
        return std::nullopt;
    return matches.front();
}
