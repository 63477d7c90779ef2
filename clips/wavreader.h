#pragma once

#include "base/result.h"

#include <QString>

#include <optional>

class QIODevice;

// What a WAV, broadcast-wave or RF64 header tells about a recording.
struct WavInfo {
    int numchan = 0;
    int samrate = 0;
    double sampleFrames = 0;
    double lengthSeconds = 0;
    qint64 tc = -1; // samples since midnight; -1 without a bext chunk
    std::optional<QString> scene;
    std::optional<QString> take;
    std::optional<QString> fps;
};

// Reads the header without decoding audio. Every fault ends in a failure naming the cause; no
// input makes it read outside the device.
Result<WavInfo> parseWav(QIODevice& file);
// The same for a file; failures name the file.
Result<WavInfo> parseWav(const QString& fullpath);

// The rate a bext speed or frame-rate value names, or nothing when no rate test matches.
std::optional<QString> wavRateFromValue(const QString& value);
