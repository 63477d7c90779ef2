#pragma once

#include "base/fileformat.h"
#include "base/result.h"
#include "clips/mediadescriber.h"
#include "clips/probereader.h"
#include "timecode/framerate.h"
#include "transcript/cues.h"

#include <QByteArray>
#include <QString>

#include <QVector>

#include <array>

// Where a rendered file's clock stands in its source: the source's start at a rate, as the tags
// the render wrote (or a movie's timecode track) say, and the file's length.
struct RenderedClock {
    FrameRate rate;
    qint64 startFrames = 0;
    double lengthSeconds = 0;
    // How far into the decoded file the source's first sample sounds: the encoder's priming that
    // a decoder plays (an ADTS AAC file's 1024 samples), 0 where the file names its delay and
    // the decoder trims it.
    double primingSeconds = 0;
    // The source's start in seconds since midnight, where the file names it to the sample (its
    // time reference): a start between two frames keeps its fraction.
    std::optional<double> startSeconds;
};

// The priming a decoder plays at the start of a rendered file, in seconds: ADTS AAC carries the
// AAC encoder's 1024 samples with nothing to name them; an MP3 whose encoder header names its
// delay is trimmed by the decoder (FFmpeg's demuxer then starts the stream after it), one
// without keeps LAME's 1105 (its encoder's 576 and the decoder's 529); containers with an
// edit list (a movie) are trimmed.
double decodedPriming(const ProbeInfo& info);

// From FFprobe's description of a rendered file. Fails for a file without a start and rate.
Result<RenderedClock> renderedClock(const ProbeInfo& info, const QString& path);
// Without a tagged length, a raw AAC or MP3 file's is read from its packets, not estimated:
// whether it must be, FFprobe's arguments for it, and the length taken from its answer.
bool lengthFromPackets(const ProbeInfo& info);
QStringList packetLengthArguments(const QString& file);
Result<void> takePacketLength(ProbeInfo& info, const ProcessResult& run, const QString& path);

// The source frame shown at a point of the rendered file, with how far into that frame it is.
struct SourcePoint {
    qint64 frame = 0;
    double within = 0; // 0 to 1
};

// A transcript's cue on the source's clock.
struct RetimedCue {
    SourcePoint in;
    SourcePoint out;
    QString text;
};

enum class RetimeFormat { Srt, Vtt, Csv };
using RetimeWriter = QByteArray (*)(const QVector<RetimedCue>& cues, const RenderedClock& clock);
using RetimeFileFormat = FileFormat<RetimeFormat, RetimeWriter>;
// srt, vtt, csv.
extern const std::array<RetimeFileFormat, 3> kRetimeFormats;
// The open dialogs' filters for transcripts and rendered files.
extern const char* const kTranscriptFilter;
extern const char* const kRenderedFileFilter;

// The transcript's cues with their times on the source's clock: SubRip or WebVTT times of day, or
// CSV with the source timecode in and out at the file's rate and the text. Fails naming the line
// of a malformed cue or of one past the end of the file; nothing is made then.
Result<QByteArray> retimeTranscript(const QByteArray& transcript, const RenderedClock& clock, RetimeFormat format);
