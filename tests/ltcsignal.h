#pragma once

#include <ltc.h>

#include <QString>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

// LTC made by libltc's own encoder: a run of frames from a start label, placed after some
// samples of silence, at a level, either polarity, with white noise over the whole signal.
namespace ltcsignal {

struct Signal {
    double samrate = 48000;
    // "23.976", "24", "25", "29.97", "29.97d" or "30".
    QString rate = QStringLiteral("25");
    int hours = 10;
    int minutes = 0;
    int seconds = 0;
    int frame = 0;
    qint64 leadSamples = 0; // silence before the first frame
    int frames = 100;
    double levelDb = 0; // peak level, dBFS
    bool inverted = false;
    double noiseDb = -200; // peak of the added noise, dBFS
    // Frames replaced by silence, each a first frame and a count (frames counted from the first
    // encoded); the code keeps counting through them.
    std::vector<std::pair<int, int>> gaps;
    // A constant added to the whole signal, as a part of the code's peak.
    double dcOffset = 0;
    // A loud burst (a pop or a buzz: a 100 Hz square) over the code: where it starts, how long
    // it lasts, in samples, and its peak level in dBFS.
    qint64 burstAt = 0;
    qint64 burstSamples = 0;
    double burstDb = -6;
    // Mains hum over the whole signal: its frequency and its peak against the code's (dB); its
    // harmonics at 2, 3, 4 and 5 times lie 15, 8, 20 and 14 dB under it.
    double humHz = 50;
    double humDb = -200;
};

inline double hum(const Signal& s, size_t i)
{
    static const double kHarmonics[] = {1.0, 0.18, 0.4, 0.1, 0.2};
    const double t = double(i) / s.samrate;
    double v = 0;
    for (int k = 0; k < 5; ++k)
        v += kHarmonics[k] * std::sin(2 * M_PI * s.humHz * (k + 1) * t + 0.7 * k);
    return v * std::pow(10.0, (s.levelDb + s.humDb) / 20.0);
}

inline double framesPerSecond(const QString& rate)
{
    if (rate.startsWith(QLatin1String("23.976")))
        return 24000.0 / 1001.0;
    if (rate.startsWith(QLatin1String("29.97")))
        return 30000.0 / 1001.0;
    return rate.toDouble();
}

inline std::vector<float> make(const Signal& s)
{
    const double fps = framesPerSecond(s.rate);
    const LTC_TV_STANDARD standard = std::lround(fps) == 25 ? LTC_TV_625_50
        : std::lround(fps) == 24                            ? LTC_TV_FILM_24
                                                            : LTC_TV_525_60;
    LTCEncoder* encoder = ltc_encoder_create(s.samrate, fps, standard, LTC_BGF_DONT_TOUCH);
    SMPTETimecode start{};
    start.hours = (unsigned char)s.hours;
    start.mins = (unsigned char)s.minutes;
    start.secs = (unsigned char)s.seconds;
    start.frame = (unsigned char)s.frame;
    ltc_encoder_set_timecode(encoder, &start);
    if (s.rate.endsWith(QLatin1Char('d'))) {
        LTCFrame frame;
        ltc_encoder_get_frame(encoder, &frame);
        frame.dfbit = 1;
        ltc_encoder_set_frame(encoder, &frame);
    }

    const double gain = std::pow(10.0, s.levelDb / 20.0) * (s.inverted ? -1.0 : 1.0);
    std::vector<float> out(size_t(s.leadSamples), 0.0f);
    for (int i = 0; i < s.frames; ++i) {
        ltc_encoder_encode_frame(encoder);
        ltcsnd_sample_t* buffer = nullptr;
        const int n = ltc_encoder_get_bufferptr(encoder, &buffer, 1);
        bool silent = false;
        for (const auto& gap : s.gaps)
            silent = silent || (i >= gap.first && i < gap.first + gap.second);
        for (int k = 0; k < n; ++k)
            out.push_back(silent ? 0.0f : float((double(buffer[k]) - 128.0) / 127.0 * gain));
        ltc_encoder_inc_timecode(encoder);
    }
    ltc_encoder_free(encoder);

    std::mt19937 random(7);
    const double noise = std::pow(10.0, s.noiseDb / 20.0);
    std::uniform_real_distribution<double> spread(-noise, noise);
    const double peak = std::pow(10.0, s.levelDb / 20.0);
    const double burst = std::pow(10.0, s.burstDb / 20.0);
    for (size_t i = 0; i < out.size(); ++i) {
        double v = out[i] + spread(random) + s.dcOffset * peak + hum(s, i);
        const qint64 at = qint64(i) - s.burstAt;
        if (at >= 0 && at < s.burstSamples)
            v += (std::fmod(double(at) * 100.0 / s.samrate, 1.0) < 0.5 ? burst : -burst);
        out[i] = float(v);
    }
    return out;
}

} // namespace ltcsignal
