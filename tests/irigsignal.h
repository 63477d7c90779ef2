#pragma once

#include <QVector>

#include <cmath>
#include <random>

// A synthetic IRIG-B time code: one frame a second, 100 bit cells of 10 ms; a 0 is a 2 ms pulse,
// a 1 a 5 ms pulse, a position marker 8 ms, with the time of day and the day of the year in BCD.
namespace irig {

enum class Carrier { DcLevelShift, Am1kHz };

struct Signal {
    int day = 1;
    int hours = 10;
    int minutes = 0;
    int seconds = 0; // time of the first whole frame
    double firstFrameAt = 0.5; // where in the signal that frame begins; before it, the tail of the previous one
    double length = 4.0; // seconds
    int rate = 8000;
    Carrier carrier = Carrier::DcLevelShift;
    double noise = 0; // standard deviation of added white noise
    int missingMarker = -1; // a marker position (9, 19, ... 99) left out of every frame
    double silenceBefore = 0; // seconds of silence (noise only) before the code begins
    double level = 1.0; // the code's amplitude
    // Mains hum over the whole signal, its peak against the code's (1: as loud), with its 3rd and
    // 5th harmonics 8 and 14 dB under it.
    double hum = 0;
    double humHz = 50;
    // How fast the generator runs: 1.005 lasts 0.995 s a code second.
    double speed = 1.0;
};

// The pulse width in milliseconds of bit cell `position` of a frame holding the given time.
inline int pulseWidth(int position, long long day, long long secondOfDay, int missingMarker)
{
    if (position == 0 || position % 10 == 9)
        return position == missingMarker ? 2 : 8;
    const int s = int(secondOfDay % 60);
    const int m = int(secondOfDay / 60 % 60);
    const int h = int(secondOfDay / 3600);
    auto bit = [](int value, int weight) { return (value / weight) % 2; };
    int one = 0;
    switch (position) {
    case 1:
    case 2:
    case 3:
    case 4: one = bit(s % 10, 1 << (position - 1)); break;
    case 6:
    case 7:
    case 8: one = bit(s / 10, 1 << (position - 6)); break;
    case 10:
    case 11:
    case 12:
    case 13: one = bit(m % 10, 1 << (position - 10)); break;
    case 15:
    case 16:
    case 17: one = bit(m / 10, 1 << (position - 15)); break;
    case 20:
    case 21:
    case 22:
    case 23: one = bit(h % 10, 1 << (position - 20)); break;
    case 25:
    case 26: one = bit(h / 10, 1 << (position - 25)); break;
    case 30:
    case 31:
    case 32:
    case 33: one = bit(int(day % 10), 1 << (position - 30)); break;
    case 35:
    case 36:
    case 37:
    case 38: one = bit(int(day / 10 % 10), 1 << (position - 35)); break;
    case 40:
    case 41: one = bit(int(day / 100), 1 << (position - 40)); break;
    default: break;
    }
    return one ? 5 : 2;
}

inline QVector<double> samples(const Signal& sig)
{
    const long long firstSecond = sig.hours * 3600LL + sig.minutes * 60LL + sig.seconds;
    const int count = int(std::llround(sig.length * sig.rate));
    QVector<double> out(count);
    std::mt19937 random(20261215);
    std::normal_distribution<double> gauss(0.0, sig.noise > 0 ? sig.noise : 1.0);
    for (int i = 0; i < count; ++i) {
        // Whole samples from the first frame keep the frame edges on sample boundaries; a fast
        // or slow generator counts its own samples.
        const long long fromFrame = std::llround((i - std::llround(sig.firstFrameAt * sig.rate)) * sig.speed);
        const long long frame = fromFrame >= 0 ? fromFrame / sig.rate : -((-fromFrame + sig.rate - 1) / sig.rate);
        const long long inFrame = fromFrame - frame * sig.rate; // samples
        const int position = int(inFrame * 100 / sig.rate);
        const double msInCell = double(inFrame - position * sig.rate / 100) * 1000.0 / sig.rate;
        long long second = firstSecond + frame;
        long long day = sig.day + second / 86400;
        second %= 86400;
        const bool high = msInCell < pulseWidth(position, day, second, sig.missingMarker);
        double v = 0;
        if (i < sig.silenceBefore * sig.rate)
            v = 0;
        else if (sig.carrier == Carrier::DcLevelShift)
            v = (high ? 0.7 : 0.05) * sig.level;
        else
            v = (high ? 0.8 : 0.24) * sig.level * std::sin(2 * M_PI * 1000.0 * i / sig.rate);
        if (sig.noise > 0)
            v += gauss(random);
        const double t = double(i) / sig.rate;
        v += sig.hum * 0.8 * sig.level
            * (std::sin(2 * M_PI * sig.humHz * t) + 0.4 * std::sin(2 * M_PI * 3 * sig.humHz * t + 1)
               + 0.2 * std::sin(2 * M_PI * 5 * sig.humHz * t + 2));
        out[i] = v;
    }
    return out;
}

} // namespace irig
