#pragma once

#include "clips/clipitem.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>

// How far a pair's place can be trusted: by timecode alone (the sound was not compared),
// confirmed by the sound, corrected by it, left unconfirmed, or found by the sound alone.
enum class Verdict { ByTimecode, Confirmed, Corrected, Unconfirmed, WaveformOnly };

// The verdict as the pair files write it: empty where the sound was not compared.
inline QString verdictField(Verdict verdict)
{
    switch (verdict) {
    case Verdict::ByTimecode: break;
    case Verdict::Confirmed: return QStringLiteral("confirmed");
    case Verdict::Corrected: return QStringLiteral("corrected");
    case Verdict::Unconfirmed: return QStringLiteral("unconfirmed");
    case Verdict::WaveformOnly: return QStringLiteral("waveform only");
    }
    return QString();
}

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
    // The normalised correlation at the chosen place (0-1); 0 when not compared.
    double peak = 0;
    Verdict verdict = Verdict::ByTimecode;
    // How much faster the recording's clock runs than the camera's, in parts per million, where
    // the two were compared far enough apart to tell.
    std::optional<double> speedPpm;
    // What else the pairing has to say of the pair ("the dates differ", a likely pull-down).
    QStringList notes;
    // What editing systems read for double-system sound: the recording's roll (its tape, else its
    // name) and its timecode at the camera clip's first frame.
    QString soundRoll;
    QString soundTimecode;
    // What the recorder named the ticked channels ("Boom", "Lav Anna"), in their order; empty
    // where it named none of them.
    QStringList soundTracks;

    // The offset a render cuts the recording at: the timecode's where the waveform confirms it
    // (the waveform's carries the camera microphone's distance), else the waveform's where it
    // found one, else the timecode's.
    std::optional<qint64> measuredOffset() const
    {
        if (verdict == Verdict::Confirmed || !waveformOffsetSamples)
            return offsetSamples;
        return waveformOffsetSamples;
    }
    // The verdict as a word for the lists: "by timecode" where the sound was not compared.
    QString verdictWord() const { return verdict == Verdict::ByTimecode ? QStringLiteral("by timecode") : verdictField(verdict); }
    // Whether the timecode's offset was ever confirmed by the sound (false: check it by hand).
    bool trusted() const
    {
        return verdict == Verdict::Confirmed || verdict == Verdict::Corrected || verdict == Verdict::WaveformOnly;
    }
};

// A camera clip's paired recording as a render takes it, and the recording's sample that sounds
// at the clip's first frame (negative when the recording starts after it).
struct PairedSound {
    ClipItem sound;
    qint64 offsetSamples = 0;
    // How much faster the recording's clock runs than the camera's (parts per million); the
    // render plays it at the camera's clock where this is more than a slip.
    double speedPpm = 0;
};

// A measured speed is applied (a render plays the recording at the camera's clock, a timeline
// conforms or warps it) where it moves the sound more than a quarter of a frame by the clip's
// end; one that moves it less is left as it is.
inline bool speedMatters(double speedPpm, double clipSeconds, double frameSeconds)
{
    return std::fabs(speedPpm) / 1e6 * clipSeconds > frameSeconds / 4;
}
