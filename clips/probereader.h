#pragma once

#include "base/processrunner.h"
#include "base/result.h"
#include "clips/clipitem.h"
#include "clips/startplaces.h"

#include <QString>
#include <QStringList>

#include <optional>

// What FFprobe's description of a media file tells about a clip.
struct ProbeInfo {
    QString tc = QStringLiteral("00:00:00:00");
    StartSource tcsource = StartSource::None; // Container, Stream, Sei or None
    // Every label found, by where it was found; `tc` is the one taken.
    StartPlaces starts;
    // The file carries the three tags this program's renders write.
    bool renderedHere = false;
    // The rate a file this program rendered was tagged with ("FR=" in its album tag).
    std::optional<QString> taggedRate;
    // And the clip's duration it was tagged with ("D=" in its album tag), a timecode at that rate.
    std::optional<QString> taggedDuration;
    // FFprobe's name of the container format ("aac" for ADTS, "mp3", "mov,mp4,...").
    QString formatName;
    // The first video stream's codec ("mpeg2video", "h264"), empty without one.
    QString videoCodec;
    // An MPEG-2 stream's first group-of-pictures time code, as the scan's prober reads it from the
    // demuxed stream; none from FFprobe.
    std::optional<QString> gopTimecode;
    // And its length in frames, counted from its group-of-pictures headers and pictures.
    std::optional<qint64> gopFrames;
    std::optional<QString> fps; // no value: no video stream gave a rate
    double lengthSeconds = 0;
    int numchan = 0;
    QVector<Track> tracklist;
    std::optional<QString> creationdate;
    // A file this program rendered: its start in samples since midnight at its own sample rate
    // (the "time_reference" tag), which keeps the fraction of a frame its TC= tag cannot.
    std::optional<qint64> timeReference;
    // The first audio stream's sample rate and where it starts (FFmpeg's demuxer starts an MP3
    // after the delay its encoder header names, which the decoder trims).
    int audioSampleRate = 0;
    std::optional<double> audioStartSeconds;
    ProbeDetails details;
};

// FFprobe's arguments for a clip, after the program path.
QStringList probeArguments(const QString& fullpath);
// The line the scan's own prober (tollamere-probe) takes for a clip: its name as a JSON string.
// It answers with a line of FFprobe's JSON, or {"error": why}.
QByteArray probeRequest(const QString& fullpath);

// Reads FFprobe's JSON text. Fails when the text lacks what every clip needs (a format with a
// duration, a stream list, stream types, indexes and channel counts).
Result<ProbeInfo> parseProbeJson(const QByteArray& json);

// Runs FFprobe on the file and reads its answer.
Result<ProbeInfo> getFFinfo(const QString& ffprobe, const QString& fullpath);
// The same from a run made elsewhere (several at once, in a scan) by FFprobe or the scan's own
// prober, named in the message when it gave no description.
Result<ProbeInfo> probeInfoFrom(const QString& fullpath, const ProcessResult& run, const QString& by = QStringLiteral("FFprobe"));

// The rate text FFprobe's "N/D" frame rate stands for, normalised to the rates the system knows.
std::optional<QString> probeRateText(const QString& rFrameRate);
