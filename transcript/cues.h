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

// The format a transcript's text is in: WebVTT starts with "WEBVTT", anything else is read as SubRip.
CueFormat cueFormatOf(const QByteArray& text);

// Reads every cue. A cue whose timing line is malformed, or whose end comes before its start,
// fails with its line number; nothing is returned then.
Result<QVector<Cue>> readCues(const QByteArray& text, CueFormat format);

// "HH:MM:SS,mmm" (SubRip) or "HH:MM:SS.mmm" (WebVTT).
QString cueTime(qint64 ms, CueFormat format);
