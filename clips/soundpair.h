#pragma once

#include <QString>

#include <optional>

// A camera clip and a recording of the same moment: by their time spans on the list's clock, or
// found by their sound alone. Offsets count the recording's samples and say which of them sounds
// at the camera clip's first frame (negative when the recording starts after it).
struct SoundPair {
    QString camera; // full paths
    QString sound;
    QString cameraStart; // each clip's start on the list's clock
    QString soundStart;
    int samrate = 48000; // the recording's
    double overlapSeconds = 0;
    // From the two starts; none for a camera clip placed by its sound alone.
    std::optional<qint64> offsetSamples;
    // From the waveforms; none when they were not compared or found no confident place.
    std::optional<qint64> waveformOffsetSamples;
    // The correlation peak over the next highest peak; 0 when not compared.
    double confidence = 0;
    // "confirmed", "corrected", "unconfirmed" or "waveform only".
    QString verdict;
    // What editing systems read for double-system sound: the recording's roll (its tape, else its
    // name) and its timecode at the camera clip's first frame.
    QString soundRoll;
    QString soundTimecode;

    // The offset a render cuts the recording at: the waveform's where it found one, else the
    // timecode's.
    std::optional<qint64> measuredOffset() const { return waveformOffsetSamples ? waveformOffsetSamples : offsetSamples; }
};
