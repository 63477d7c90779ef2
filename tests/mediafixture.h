#pragma once

#include "wavfixture.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <optional>

// Media files for scans: WAV recordings written byte by byte, camera and audio files by FFmpeg.
namespace media {

// A WAV recording of `seconds` at 48 kHz, 16 bit; a time reference when `timeReference` >= 0.
// The audio is a sparse stretch of zeros: long recordings cost no disk space.
inline bool wav(const QString& path, int channels, qint64 timeReference, double seconds = 1.0,
                const QByteArray& description = "sSPEED=025.000-ND\r\n")
{
    QDir().mkpath(QFileInfo(path).path());
    const qint64 size = qint64(seconds * 48000) * 2 * channels;
    QByteArray chunks = wav::fmt(channels, 48000, 16);
    if (timeReference >= 0)
        chunks += wav::bext(description, quint64(timeReference));
    chunks += wav::chunk("data", QByteArray(16, '\0'), true, size);
    const QByteArray header = wav::file(chunks);
    if (!wav::write(path, header))
        return false;
    return QFile::resize(path, header.size() - 16 + size + (size % 2));
}

// A WAV recording with real audio (a tone on every channel), 48 kHz, 16 bit, so FFmpeg can
// render it. `formatTag` other than 1 makes a file FFmpeg cannot decode.
inline bool wavAudio(const QString& path, int channels, qint64 timeReference, double seconds,
                     const QByteArray& description = "sSCENE=12A\r\nsTAKE=3\r\nsSPEED=025.000-ND\r\n", quint16 formatTag = 1)
{
    QDir().mkpath(QFileInfo(path).path());
    const int frames = int(seconds * 48000);
    QByteArray pcm;
    pcm.reserve(frames * channels * 2);
    for (int i = 0; i < frames; ++i) {
        const qint16 v = qint16(8000 * std::sin(2 * M_PI * 440.0 * i / 48000.0));
        for (int c = 0; c < channels; ++c)
            pcm += wav::u16(quint16(v));
    }
    QByteArray fmt = wav::fmt(channels, 48000, 16);
    fmt.replace(8, 2, wav::u16(formatTag));
    QByteArray chunks = fmt;
    if (timeReference >= 0)
        chunks += wav::bext(description, quint64(timeReference));
    chunks += wav::data(pcm);
    return wav::write(path, wav::file(chunks));
}

// A file made by FFmpeg from lavfi sources; `kind` is "mov" (25 fps picture, stereo tone,
// timecode 01:00:00:00) or "audio" (stereo tone only, no timecode). 0.64 s is 16 frames and a
// whole number of AAC frames, so the length comes out exact.
inline bool ffmpeg(const QString& path, const QString& kind, const QString& timecode = "01:00:00:00")
{
    QDir().mkpath(QFileInfo(path).path());
    QStringList args = {"-v", "error", "-y"};
    if (kind == "mov")
        args += {"-f",        "lavfi", "-i",   "testsrc=size=64x48:rate=25",
                 "-f",        "lavfi", "-i",   "sine=sample_rate=48000",
                 "-ac",       "2",     "-c:v", "mpeg4",
                 "-timecode", timecode};
    else
        args += {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-ac", "2"};
    args += {"-t", "0.64", path};
    QProcess p;
    p.start(QStandardPaths::findExecutable("ffmpeg"), args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// Runs FFmpeg with the arguments; its standard output, or nothing when it failed.
inline std::optional<QByteArray> runFFmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// A sound file with the three tags a render writes: start 10:00:00:00 at 25, `seconds` long.
inline bool taggedRendering(const QString& path, int seconds)
{
    const QString length = QStringLiteral("00:00:%1:00").arg(seconds, 2, 10, QLatin1Char('0'));
    return runFFmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", QString::number(seconds), "-metadata",
                      "title=SC=1 TK=1", "-metadata", "album=FR=025.000-ND D=" + length, "-metadata",
                      "artist=2026-01-02 TC=10:00:00:00", path})
        .has_value();
}

} // namespace media

namespace media {

// FFprobe's description of a file, parsed.
inline nlohmann::json probe(const QString& path)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("ffprobe"),
            {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path});
    if (!p.waitForFinished(60000))
        return nlohmann::json();
    return nlohmann::json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
}

} // namespace media
