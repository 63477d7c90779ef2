#include "sync/soundwindows.h"

#include "sync/audioextract.h"
#include "sync/recordingenvelopes.h"

#include <algorithm>
#include <cmath>

namespace {

// Peaks closer than this to the best are its own shoulder, not another place.
constexpr long long kExclusion = kCompareRate / 20;

// How much wider than asked a recording's stretch is decoded, either side.
constexpr double kRecordingMargin = 0.5;

// Matches this far apart on the camera's clock tell a speed; closer, the clocks count as one. A
// 30-second overlap holds stretches this far apart.
constexpr double kSpeedSpan = 20;

} // namespace

// Both tests are needed: a peak of 0.06 over others at 0.02 stands three times above them, yet is
// too low to count.
bool confident(const WaveformMatch& match) { return match.confidence >= kConfidentRatio && match.peak >= kConfidentPeak; }

// All four arguments are kept by reference, so they have to outlive this object.
SoundWindows::SoundWindows(const ClipItem& camera, const SyncSettings& settings, const SyncControl& control,
                           QStringList& problems)
    : camera_(camera), settings_(settings), control_(control), problems_(problems)
{
}

// The cache key is the exact pair of doubles, so a start that differs in its last bit is decoded
// again. Map entries do not move when others are added, so a returned pointer stays good as long
// as this object. A failure is not remembered: asking again decodes again.
const std::vector<float>* SoundWindows::cameraSound(double from, double seconds)
{
    const auto key = std::make_pair(from, seconds);
    const auto found = decoded_.find(key);
    if (found != decoded_.end())
        return &found->second;
    auto sound = decode(camera_, true, from, seconds);
    if (!sound)
        return nullptr;
    return &decoded_.emplace(key, std::move(*sound)).first->second;
}

std::optional<std::vector<float>> SoundWindows::decode(const ClipItem& clip, bool camera, double from, double seconds)
{
    // The part of a stretch from `from` for `seconds`: as many samples as it holds of them.
    const auto cut = [&](const Stretch& known) {
        const auto begin = known.samples.begin()
            + std::min<std::ptrdiff_t>(std::llround((from - known.from) * kCompareRate), std::ptrdiff_t(known.samples.size()));
        const auto count = std::min<std::ptrdiff_t>(std::llround(seconds * kCompareRate), known.samples.end() - begin);
        return std::vector<float>(begin, begin + count);
    };
    // A stretch inside one decoded already is cut from it: a pair's later comparisons mostly lie
    // within its first, and FFmpeg is not started again for them.
    for (const Stretch& known : stretches_) {
        if (known.path == clip.fullpath && known.camera == camera && from >= known.from - 1e-9
            && from + seconds <= known.from + known.seconds + 1e-9)
            return cut(known);
    }
    // A recording's stretch is decoded a little wider: the comparisons that follow the first (its
    // halves, the stretch looked for again at the clocks' speed) lie around it, a little to
    // either side.
    const double margin = camera ? 0 : kRecordingMargin;
    const double start = std::max(0.0, from - margin);
    const double length = std::max(from + seconds, std::min(clip.lengthSeconds, from + seconds + margin)) - start;
    auto sound = camera
        ? extractHeard(settings_.ffmpeg, clip, allChannels(clip), false, start, length, control_.cancelled)
        : extractHeard(settings_.ffmpeg, clip, settings_.patchlist, settings_.reversedpatch, start, length, control_.cancelled);
    if (sound) {
        if (!sound->otherChannels.isEmpty())
            otherChannels_ = sound->otherChannels;
        (camera ? cameraSilent_ : recordingSilent_) |= sound->silent;
        stretches_.push_back(Stretch{clip.fullpath, camera, start, length, std::move(sound->samples)});
        return cut(stretches_.back());
    }
    // A decode ended because the run was cancelled is no problem of the clip's.
    if (sound.errorKind() != FailureKind::Refused)
        problems_ << sound.error();
    return std::nullopt;
}

namespace {

// A stretch of sound as a clock `speedPpm` faster samples it: sample k holds the sound at
// k / (1 + speed), as many more samples a second as the faster clock counts.
std::vector<float> atClock(const std::vector<float>& sound, double speedPpm)
{
    // At 1000 ppm the step is about 0.999, so 10000 samples become 10009.
    const double step = 1 / (1 + speedPpm / 1e6);
    std::vector<float> out;
    out.reserve(size_t(double(sound.size()) / step));
    // Stopping one sample early keeps k + 1 inside the sound; an empty or one-sample stretch gives
    // nothing.
    for (double at = 0; at + 1 < double(sound.size()); at += step) {
        const size_t k = size_t(at);
        const double frac = at - double(k);
        out.push_back(float(sound[k] * (1 - frac) + sound[k + 1] * frac));
    }
    return out;
}

} // namespace

std::optional<WindowMatch> SoundWindows::findLoudness(const ClipItem& sound, double cameraSeconds, double seconds,
                                                      double expectedSeconds, double searchSeconds)
{
    if (control_.cancelled())
        return std::nullopt;
    const std::vector<float>* probe = cameraSound(cameraSeconds, seconds);
    const double from = std::max(0.0, expectedSeconds - searchSeconds);
    const double to = std::min(sound.lengthSeconds, expectedSeconds + seconds + searchSeconds);
    // All of the stretch must fit in the window, which the recording's ends may have cut short. An
    // expected place far past the end makes to - from negative and stops here too.
    if (!probe || probe->empty() || to - from < seconds)
        return std::nullopt;
    const auto reference = decode(sound, false, from, to - from);
    if (!reference)
        return std::nullopt;
    const std::vector<float> probeLoudness = envelopeOf(*probe);
    const auto match = bestMatch(envelopeOf(*reference), probeLoudness, (long long)probeLoudness.size(), kEnvelopeRate / 20);
    if (!match)
        return std::nullopt;
    // The lag counts from where decoding began: from 90 s, a lag of 2000 at 200 values a second is
    // 100 s into the recording.
    return WindowMatch{cameraSeconds, from + match->fineLag / kEnvelopeRate, seconds, *match};
}

std::optional<WindowMatch> SoundWindows::find(const ClipItem& sound, double cameraSeconds, double seconds, double expectedSeconds,
                                              double searchSeconds, double speedPpm)
{
    if (control_.cancelled())
        return std::nullopt;
    const std::vector<float>* decoded = cameraSound(cameraSeconds, seconds);
    if (!decoded || decoded->empty())
        return std::nullopt;
    // Declared out here because probe may point into it until the match is done.
    std::vector<float> resampled;
    if (speedPpm != 0)
        resampled = atClock(*decoded, speedPpm);
    const std::vector<float>* probe = speedPpm != 0 ? &resampled : decoded;
    const double from = std::max(0.0, expectedSeconds - searchSeconds);
    const double to = std::min(sound.lengthSeconds, expectedSeconds + seconds + searchSeconds);
    // Half the stretch is enough here, unlike in findLoudness, so a camera clip that runs over a
    // recording's end can still match: 60 s needs a window of at least 30 s.
    if (to - from < seconds * 0.5)
        return std::nullopt;
    const auto reference = decode(sound, false, from, to - from);
    if (!reference)
        return std::nullopt;
    // The whole stretch inside the recording; near its ends, half of it.
    const long long m = (long long)probe->size();
    const auto match = bestMatch(*reference, *probe, (long long)reference->size() >= m ? m : m / 2, kExclusion);
    if (!match)
        return std::nullopt;
    return WindowMatch{cameraSeconds, from + match->fineLag / kCompareRate, seconds, *match};
}

bool SoundWindows::halvesAgree(const ClipItem& sound, const WindowMatch& whole, double seconds,
                               const std::optional<ClockFit>& clocks)
{
    const double half = seconds / 2;
    const double speedPpm = clocks && clocks->speedPpm ? *clocks->speedPpm : 0;
    for (const double start : {whole.cameraSeconds, whole.cameraSeconds + half}) {
        const double expected = speedPpm != 0 ? clocks->recordingAtCameraStart + start * (1 + speedPpm / 1e6)
                                              : whole.recordingSeconds + (start - whole.cameraSeconds);
        const auto part = find(sound, start, half, expected, 0.5, speedPpm);
        if (!part || std::fabs(part->recordingSeconds - expected) > 0.001)
            return false;
    }
    return true;
}

ClockFit fitClocks(const std::vector<WindowMatch>& matches)
{
    ClockFit fit;
    if (matches.empty())
        return fit;
    const auto [first, last]
        = std::minmax_element(matches.begin(), matches.end(),
                              [](const WindowMatch& a, const WindowMatch& b) { return a.cameraSeconds < b.cameraSeconds; });
    // Over a short distance a small error in place looks like a speed: 1 ms over 50 s is already
    // 20 ppm. The matches may come in any order, hence the search for the earliest and latest.
    if (last->cameraSeconds - first->cameraSeconds < kSpeedSpan) {
        fit.recordingAtCameraStart = first->recordingSeconds - first->cameraSeconds;
        return fit;
    }
    // Least squares through every stretch's middle: recording = start + camera x (1 + speed).
    double st = 0, sr = 0, stt = 0, str = 0;
    for (const WindowMatch& m : matches) {
        const double t = m.cameraSeconds + m.seconds / 2;
        const double r = m.recordingSeconds + m.seconds / 2;
        st += t;
        sr += r;
        stt += t * t;
        str += t * r;
    }
    const double n = double(matches.size());
    // Middles at 0 s and 100 s matched at 5 s and 105.01 s give a slope of 1.0001: a start of 5 s
    // and a speed of 100 ppm. For stretches of equal length the span check above also keeps the
    // divisor from being zero.
    const double slope = (n * str - st * sr) / (n * stt - st * st);
    fit.recordingAtCameraStart = (sr - slope * st) / n;
    fit.speedPpm = (slope - 1.0) * 1e6;
    return fit;
}
