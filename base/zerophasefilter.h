#pragma once

#include <cmath>
#include <vector>

// Second-order filters (the audio EQ cookbook's biquads) run forward and then backward over a
// whole signal: the magnitude of two passes, and no shift in time, so edges and pulse onsets
// stay where they were to the sample.
namespace zerophase {

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    static Biquad highPass(double samrate, double cutoff)
    {
        const double w = 2 * M_PI * cutoff / samrate;
        const double alpha = std::sin(w) / (2 * M_SQRT1_2);
        const double a0 = 1 + alpha;
        const double c = std::cos(w);
        return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
    }

    // Unity gain at `centre`, `q` its sharpness.
    static Biquad bandPass(double samrate, double centre, double q)
    {
        const double w = 2 * M_PI * centre / samrate;
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        return {alpha / a0, 0, -alpha / a0, -2 * std::cos(w) / a0, (1 - alpha) / a0};
    }
};

template <typename T> void runOnce(std::vector<T>& signal, const Biquad& f, bool backward)
{
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const long long n = (long long)signal.size();
    for (long long k = 0; k < n; ++k) {
        T& s = signal[size_t(backward ? n - 1 - k : k)];
        const double x = s;
        const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        s = T(y);
    }
}

// Filters the signal in place, forward then backward.
template <typename T> void apply(std::vector<T>& signal, const Biquad& f)
{
    runOnce(signal, f, false);
    runOnce(signal, f, true);
}

} // namespace zerophase
