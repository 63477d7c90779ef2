#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The part of a recording a camera clip heard, to be played at the camera's clock in a
// broadcast-wave file of its own that editors line up by its timecode alone.
struct ConformSpan {
    QString source;
    QString output;
    int samrate = 48000;
    qint64 fromSample = 0; // the source's first sample and how many, in its own samples
    qint64 samples = 0;
    // How much faster the recording's clock runs than the camera's.
    double speedPpm = 0;
    // The copy's time reference: where its first sample lies on the camera's clock, in samples
    // since midnight.
    qint64 startSamples = 0;
    // Kept from the source: its bext description and its iXML chunk (empty for none).
    QString description;
    QByteArray ixml;
};

// FFmpeg's filters that play a recording whose clock runs `speedPpm` fast at the camera's
// clock, at `samrate` still. The ratio is exact to a hundredth of a ppm: the rates FFmpeg's
// resampler converts between are whole numbers, so they are taken a thousand times larger.
QString clockConformFilter(int samrate, double speedPpm);

// The iXML chunk with its own start moved to `startSamples`, so that its timestamp and the
// copy's time reference agree.
QByteArray ixmlStartingAt(const QByteArray& ixml, qint64 startSamples);

// FFmpeg's arguments for the span, written to `partial`.
QStringList conformArguments(const ConformSpan& span, const QString& partial);

// Writes the copy: FFmpeg into a partial file beside the output, the source's iXML after its
// sound, then the partial over the output once whole. An output that exists and is not such a
// copy (its bext originator is not ours) is refused (Refused), never replaced.
Result<void> writeConformedCopy(const QString& ffmpeg, const ConformSpan& span, const std::function<bool()>& cancelled);
