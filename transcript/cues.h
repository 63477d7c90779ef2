#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// A transcript's cues as SubRip (.srt) and WebVTT (.vtt) files hold them: times from the start of
// the media, in milliseconds, and the cue's text.
struct Cue {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
    int line = 0; // of the timing line, 1-based
};

enum class CueFormat { Srt, Vtt };

// A transcript file's bytes: a file (through links) of at most 64 MB that is text (UTF-8, no NUL
// byte). A device, a folder, a larger file or one that is not text is refused with why.
Result<QByteArray> readTranscriptFile(const QString& path);
constexpr qint64 kMostTranscriptBytes = 64 * 1024 * 1024;

// The format a transcript's text is in: WebVTT starts with "WEBVTT", anything else is read as SubRip.
CueFormat cueFormatOf(const QByteArray& text);

// Reads every cue. A cue whose timing line is malformed, or whose end comes before its start,
// fails with its line number; nothing is returned then.
Result<QVector<Cue>> readCues(const QByteArray& text, CueFormat format);

// "HH:MM:SS,mmm" (SubRip) or "HH:MM:SS.mmm" (WebVTT).
QString cueTime(qint64 ms, CueFormat format);
