#pragma once

#include "wavfixture.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>
#include <vector>

// A synthetic shoot for pairing sound with picture: a recorder's takes and the cameras that heard
// them. A camera's scratch sound is the recorder's signal as a camera microphone hears it: a little
// later, duller, quieter and with its own noise.
namespace syncshoot {

constexpr int kRate = 48000;
constexpr qint64 kHour = qint64(3600) * kRate;

// A deterministic stand-in for speech: bursts of coloured noise of 80-300 ms with pauses between.
inline std::vector<float> speech(double seconds, quint32 seed)
{
    std::vector<float> out(size_t(seconds * kRate), 0.0f);
    quint32 state = seed * 2654435761u + 1;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    };
    double low = 0, band = 0;
    size_t at = 0;
    while (at < out.size()) {
        const size_t length = size_t((0.08 + 0.22 * next()) * kRate);
        const double level = 0.2 + 0.5 * next();
        const double colour = 0.05 + 0.3 * next();
        for (size_t i = 0; i < length && at + i < out.size(); ++i) {
            const double envelope = std::sin(M_PI * double(i) / double(length));
            low += colour * ((next() * 2 - 1) - low);
            band += 0.5 * (low - band);
            out[at + i] = float(level * envelope * (low - band) * 3);
        }
        at += length + size_t((0.03 + 0.25 * next()) * kRate);
    }
    return out;
}

// One bar of four notes, repeated: music whose every bar sounds the same.
inline std::vector<float> music(double seconds)
{
    std::vector<float> out(size_t(seconds * kRate));
    const double notes[] = {220.0, 277.2, 329.6, 440.0};
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i % kRate) / kRate;
        const double f = notes[int(t * 4) % 4];
        out[i] = float(0.3 * std::sin(2 * M_PI * f * double(i) / kRate) + 0.1 * std::sin(2 * M_PI * 2 * f * double(i) / kRate));
    }
    return out;
}

// What a camera microphone a few metres away hears of `signal` from `from` seconds on: 0.5 ms
// later, through a one-pole low-pass, at half the level, with noise 6 dB under it.
inline std::vector<float> scratch(const std::vector<float>& signal, double from, double seconds, quint32 seed)
{
    std::vector<float> out(size_t(seconds * kRate), 0.0f);
    const long long delay = kRate / 2000;
    quint32 state = seed;
    double dull = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const long long source = (long long)(from * kRate) + (long long)i - delay;
        const double x = source >= 0 && size_t(source) < signal.size() ? signal[size_t(source)] : 0.0;
        dull += 0.35 * (x - dull);
        state = state * 1664525u + 1013904223u;
        const double noise = (double(state >> 8) / double(1u << 24) * 2 - 1) * 0.06;
        out[i] = float(0.5 * dull + noise);
    }
    return out;
}

inline QByteArray pcm16(const std::vector<float>& samples, int channels)
{
    // Written into one buffer: a shoot holds minutes of sound, and a QByteArray a sample is slow
    // under the sanitizers.
    std::vector<char> bytes(samples.size() * 2 * size_t(qMax(0, channels)));
    size_t at = 0;
    for (float s : samples) {
        const quint16 v = quint16(qint16(qBound(-32767.0, double(s) * 32767.0, 32767.0)));
        for (int c = 0; c < channels; ++c) {
            bytes[at++] = char(v & 0xff);
            bytes[at++] = char(v >> 8);
        }
    }
    return QByteArray(bytes.data(), int(bytes.size()));
}

// A broadcast-wave recording of the signal on both channels, its time reference and date set,
// with an iXML document when one is given.
inline bool recording(const QString& path, const std::vector<float>& signal, qint64 timeReference, const QByteArray& date,
                      const QByteArray& description = "sSCENE=4\r\nsTAKE=2\r\nsSPEED=025.000-ND\r\n",
                      const QByteArray& ixml = QByteArray())
{
    QDir().mkpath(QFileInfo(path).path());
    QByteArray bext = wav::bext(description, quint64(timeReference));
    bext.replace(8 + 256 + 64, 10, date);
    const QByteArray ixmlChunk = ixml.isEmpty() ? QByteArray() : wav::chunk("iXML", ixml);
    return wav::write(path, wav::file(wav::fmt(2, kRate, 16) + bext + ixmlChunk + wav::data(pcm16(signal, 2))));
}

// The signal as a clock `speed` times as fast samples it: sample i holds the signal at i x speed.
inline std::vector<float> resampled(const std::vector<float>& signal, double speed, double seconds)
{
    std::vector<float> out(size_t(seconds * kRate), 0.0f);
    for (size_t i = 0; i < out.size(); ++i) {
        const double at = double(i) * speed;
        const size_t k = size_t(at);
        if (k + 1 >= signal.size())
            break;
        const double frac = at - double(k);
        out[i] = float(signal[k] * (1 - frac) + signal[k + 1] * frac);
    }
    return out;
}

// A camera clip at `rate` fps with the sound on a stereo track; a timecode track when `timecode`
// is given; its creation date in its tags when `date` is given (a copied file has none: its day
// is the file's).
inline bool camera(const QString& path, const std::vector<float>& sound, const QString& timecode, const QString& date,
                   const QString& rate = "25")
{
    QDir().mkpath(QFileInfo(path).path());
    const QString wavPath = path + ".sound.wav";
    if (!wav::write(wavPath, wav::file(wav::fmt(2, kRate, 16) + wav::data(pcm16(sound, 2)))))
        return false;
    QStringList args = {"-v",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        "testsrc=size=160x120:rate=" + rate,
                        "-i",
                        wavPath,
                        "-map",
                        "0:v",
                        "-map",
                        "1:a",
                        "-c:v",
                        "mpeg4",
                        "-c:a",
                        "pcm_s16le",
                        "-t",
                        QString::number(double(sound.size()) / kRate)};
    if (!date.isEmpty())
        args += {"-metadata", "creation_time=" + date + "T10:00:00Z"};
    if (!timecode.isEmpty())
        args += {"-timecode", timecode};
    args << path;
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"), args);
    const bool made = ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
    QFile::remove(wavPath);
    return made;
}

// The shoot, in `root`: a recorder's takes T1 (10:00:00:00, 30 s of speech), T2 (10:05:00:00,
// 30 s), T3 (another day, at 10:00:00:00) and M1 (11:00:00:00, 20 s of looped music); camera A
// at 10:00:05:00 for 10 s of T1, camera B labelled 10:05:08:00 but hearing T2 from 8.5 s (its
// timecode half a second early), a phone without timecode hearing T1 from 12.02 s for 8 s (half a
// frame into 10:00:12:00, so the microphone's half millisecond does not decide the frame), a
// silent camera S at 10:00:20:00 and camera M at 11:00:05:00 hearing the music.
inline bool make(const QString& root)
{
    const auto t1 = speech(30, 1);
    const auto t2 = speech(30, 2);
    const auto t3 = speech(30, 3);
    const auto m1 = music(20);
    return recording(root + "/sound/T1.WAV", t1, 10 * kHour, "2026-03-04")
        && recording(root + "/sound/T2.WAV", t2, 10 * kHour + 300 * kRate, "2026-03-04")
        && recording(root + "/sound/day2/T3.WAV", t3, 10 * kHour, "2026-03-05")
        && recording(root + "/sound/M1.WAV", m1, 11 * kHour, "2026-03-04")
        && camera(root + "/camera/A001.mov", scratch(t1, 5, 10, 11), "10:00:05:00", "2026-03-04")
        && camera(root + "/camera/B001.mov", scratch(t2, 8.5, 10, 12), "10:05:08:00", "2026-03-04")
        && camera(root + "/camera/PHONE.mov", scratch(t1, 12.02, 8, 13), "", "2026-03-04")
        && camera(root + "/camera/S001.mov", std::vector<float>(size_t(5 * kRate), 0.0f), "10:00:20:00", "2026-03-04")
        && camera(root + "/camera/M001.mov", scratch(m1, 5, 10, 14), "11:00:05:00", "2026-03-04");
}

// A drifting take in `root`: D1 (11:00:00:00, 140 s of speech, scene 7 take 1, channel 1 named
// "Boom" in iXML) and a two-minute camera clip DRIFT at 11:00:10:00 whose clock runs 200 ppm slow
// against the recorder's, so the recording is 24 ms ahead of the picture by its end. The
// camera's sound goes to `cameraSound`.
inline bool makeDrift(const QString& root, std::vector<float>* cameraSound = nullptr)
{
    const auto take = speech(140, 9);
    const qint64 start = 11 * kHour;
    const QByteArray ixml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>1.61</IXML_VERSION><SPEED>"
                            "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
                            "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>"
        + QByteArray::number(start)
        + "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO><TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE></SPEED><TRACK_LIST>"
          "<TRACK_COUNT>1</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>"
          "<NAME>Boom</NAME></TRACK></TRACK_LIST></BWFXML>\n";
    const auto heard = resampled(std::vector<float>(take.begin() + 10 * kRate, take.end()), 1 + 200e-6, 120);
    const auto sound = scratch(heard, 0, 120, 31);
    if (cameraSound)
        *cameraSound = sound;
    return recording(root + "/sound/D1.WAV", take, start, "2026-03-06", "sSCENE=7\r\nsTAKE=1\r\n", ixml)
        && camera(root + "/camera/DRIFT.mov", sound, "11:00:10:00", "2026-03-06");
}

} // namespace syncshoot
