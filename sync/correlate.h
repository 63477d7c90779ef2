#pragma once

#include <optional>
#include <vector>

// Where a short sound (the probe: a camera's microphone) lies in a longer one (the reference: a
// recorder's track), by normalised cross-correlation computed with FFTW.
struct WaveformMatch {
    // The reference sample that lines up with the probe's first sample; negative when the probe
    // starts before the reference.
    long long lag = 0;
    // The same between samples, from the shape of the peak.
    double fineLag = 0;
    // The normalised correlation there (0-1; a camera microphone that hears the same scene, with
    // its own noise and colour, reaches a few tenths).
    double peak = 0;
    // The peak over the highest one further than `exclusion` samples from it: near 1 where the
    // sound repeats (music, a tone) or is missing, high where one place fits.
    double confidence = 0;
};

// The best match over every lag at which the two overlap by at least `minOverlap` samples (the
// probe's length: only where it lies wholly inside the reference). Nothing when either is
// shorter than that or silent.
std::optional<WaveformMatch> bestMatch(const std::vector<float>& reference, const std::vector<float>& probe, long long minOverlap,
                                       long long exclusion);

// The `count` highest peaks, best first, each further than `exclusion` from those before it;
// each one's confidence is its height over the highest place outside its own shoulder.
std::vector<WaveformMatch> bestMatches(const std::vector<float>& reference, const std::vector<float>& probe, long long minOverlap,
                                       long long exclusion, int count);
