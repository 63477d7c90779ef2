#pragma once

#include "clips/clipitem.h"
#include "clips/soundpair.h"
#include "timecode/framerate.h"

#include <QVector>

#include <optional>

// A clip's span on the day's clock, in samples since midnight at a sample rate (the recording's a
// camera clip is compared with): recordings from their sample count, camera clips from their
// label at their own rate (the list's when they have none). Nothing for a clip without a start.
struct ClipSpan {
    qint64 start = 0;
    qint64 end = 0;
};
std::optional<ClipSpan> clipSpan(const ClipItem& clip, const FrameRate& listRate, int samrate);

// A label on the list's clock (the clip's own rate for a list at each clip's) for samples since
// midnight.
QString labelAt(const FrameRate& listRate, const ClipItem& clip, qint64 samples, int samrate);

// The same day: the recording date each clip carries (the recorder's, the camera's tag, else the
// file's date).
bool sameDay(const ClipItem& a, const ClipItem& b);

// Shortest overlap that makes a pair.
constexpr double kMinOverlapSeconds = 1.0;

// For each shown camera clip with a start, the shown recordings (a group counts as its first file)
// of the same day whose spans overlap it by at least a second, in list order: the overlap and the
// timecode offset. A camera clip may pair with several recordings and a recording with several
// camera clips. The waveform fields are left empty. `acrossDays` also pairs clips of different
// days where either day is only its file's own date (a copied file's), for the sound to confirm.
QVector<SoundPair> pairByTimecode(const QVector<ClipItem>& clips, const FrameRate& listRate, bool acrossDays = false);

// The pair's texts on the list's clock and the recording's roll, for a camera clip and a recording
// at an offset (in the recording's samples).
SoundPair describePair(const ClipItem& camera, const ClipItem& sound, const FrameRate& listRate, qint64 offsetSamples);
