#pragma once

#include "timeline/rationaltime.h"

#include <QString>
#include <QVector>

struct TimelineCamera;

// A camera clip or a recording file of a take, and where its first frame or sample lies on the
// take's clock (seconds since midnight). Indices, so a copied timeline's takes stay whole.
struct TakeAngle {
    int camera = 0; // its index among the timeline's cameras
    // A recording: its index among the sounds of the first camera clip that heard it; -1 for
    // the camera clip itself.
    int sound = -1;
    QString name;
    RationalTime at;
    RationalTime length;

    bool isRecording() const { return sound >= 0; }
    RationalTime end() const { return at + length; }
};

// The camera clips that heard one recording (its main and backup copies, the phone beside them)
// or, unpaired, ran at the same time of the same day, with their recordings, each where the
// pairing places it against the others.
struct TimelineTake {
    QString name; // the recording's scene and take ("12A-3"), else its first camera clip's name
    QVector<TakeAngle> angles; // the camera clips in order of start, then the recordings
    RationalTime start; // its first sound or picture
    RationalTime end;

    int cameraCount() const;
    // A take of two cameras or more is written as one multicam clip.
    bool multicam() const { return cameraCount() >= 2; }
    RationalTime length() const { return end - start; }
    // The recording the take's sound comes from (its first), or nothing.
    const TakeAngle* soundAngle() const;
};

// The takes of cameras laid out in order of day and start, in that order; each camera alone
// where `grouped` is false.
QVector<TimelineTake> takesOf(const QVector<TimelineCamera>& cameras, bool grouped);
