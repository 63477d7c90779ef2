#pragma once

#include "base/result.h"
#include "clips/clipitem.h"

#include <QString>

#include <optional>

class QIODevice;

// What a WAV, broadcast-wave or RF64 header tells about a recording.
struct WavInfo {
    int numchan = 0;
    int samrate = 0;
    double sampleFrames = 0;
    double lengthSeconds = 0;
    qint64 tc = -1; // samples since midnight; -1 when neither bext nor iXML gives one
    StartSource tcsource = StartSource::None; // Bext, Ixml or None
    std::optional<QString> scene;
    std::optional<QString> take;
    std::optional<QString> fps;
    // The day the recording was made, "yyyy-MM-dd": bext's OriginationDate, else iXML's.
    std::optional<QString> originationDate;
    RecorderMetadata recorder; // from an iXML chunk
    // The bext description and the iXML chunk as they were read, for copies that keep them.
    QString bextDescription;
    QByteArray ixml;
    // The program the bext chunk names as its writer.
    QString bextOriginator;
    QStringList notes;
};

// Reads the header without decoding audio. The bext chunk's values come first; an iXML chunk fills
// what bext does not give (scene, take, rate, the start) and adds its own; iXML that cannot be read
// is left out with a note. Every fault ends in a failure naming the cause; no
// input makes it read outside the device.
Result<WavInfo> parseWav(QIODevice& file);
// The same for a file; failures name the file.
Result<WavInfo> parseWav(const QString& fullpath);

// The rate a bext speed or frame-rate value names, or nothing when no rate test matches.
std::optional<QString> wavRateFromValue(const QString& value);
// The same for a number and its mark ("DF", "ND", ...).
std::optional<QString> wavRateFromNumber(double value, const QString& mark);
