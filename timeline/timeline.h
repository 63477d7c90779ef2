#pragma once

#include "base/result.h"
#include "clips/clipitem.h"
#include "clips/soundpair.h"
#include "render/conformcopy.h"
#include "settings/prefs.h"
#include "timecode/framerate.h"
#include "timeline/rationaltime.h"
#include "timeline/take.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// A recording file a camera clip's sound comes from, and where it lies against the clip: all
// that the timeline writers need, decided here once, so that no writer decides anything about
// sync. A split recording gives one such file for each of its ticked files.
struct TimelineSound {
    QString path;
    QString name;
    QString roll; // the tape the recorder wrote (bext or iXML); empty without one
    int samrate = 48000;
    int channels = 0; // the file's
    QVector<int> usedChannels; // the ticked ones, 1-based
    // What the recorder named each ticked channel ("Boom", "Lav Anna"), empty where it named none.
    QStringList channelNames;
    qint64 startSamples = 0; // its timecode: samples since midnight
    qint64 lengthSamples = 0;
    // The recording's sample that sounds at the camera clip's first frame (negative when the
    // recording starts after it), by the offset the pairing trusts most.
    qint64 offsetSamples = 0;
    // Of the camera clip's span: the silence before the recording starts, the recording's first
    // sample heard in it, and how many of its samples are heard (in the recording's samples).
    qint64 leadSamples = 0;
    qint64 fromSample = 0;
    qint64 usedSamples = 0;
    QString verdict; // as the lists word it: "confirmed", ..., "by timecode"
    // False where the sound never confirmed the place: it is marked "unconfirmed" to be checked.
    bool trusted = false;
    std::optional<double> speedPpm;
    QStringList notes;
    QString scene;
    QString take;
    // A copy conformed to the camera's clock: the recording it was made from, and the sample of
    // that one its first sample is. Empty for a recording itself.
    QString conformedFrom;
    qint64 conformedFromSample = 0;

    // The recording the sound was heard on: the copy's source, else its own file.
    QString heardOn() const { return conformedFrom.isEmpty() ? path : conformedFrom; }
    RationalTime start() const { return RationalTime::ofSamples(startSamples, samrate); }
    RationalTime length() const { return RationalTime::ofSamples(lengthSamples, samrate); }
    // What the pairing says of its place, for the editor to read: the verdict, the speed, notes.
    QString note() const;
};

// A camera clip with a start, and the recordings heard with it.
struct TimelineCamera {
    QString path;
    QString name;
    QString day;
    QString scene;
    QString take;
    QString reel;
    FrameRate rate = FrameRate::byDefault(); // its own (the list's where it names none)
    qint64 startFrames = 0; // its timecode: frames since midnight at its rate
    qint64 lengthFrames = 0;
    int channels = 0;
    int audioRate = 48000;
    int width = 1920;
    int height = 1080;
    QVector<TimelineSound> sounds;

    RationalTime start() const { return RationalTime::ofFrames(startFrames, rate); }
    RationalTime length() const { return RationalTime::ofFrames(lengthFrames, rate); }
};

// The paired shoot as editing systems take it: camera clips in order of day and start, each
// with its recordings, on a sequence at one rate.
struct Timeline {
    QString name;
    FrameRate rate = FrameRate::byDefault();
    QVector<TimelineCamera> cameras;
    // The cameras as takes, in the order they are laid out; each camera a take of its own when
    // takes are not asked for.
    QVector<TimelineTake> takes;
    // Shown camera clips with no start, which a timeline cannot place, by name.
    QStringList leftOut;
    // The conformed copies its sounds link, to be written before it is.
    QVector<ConformSpan> conformCopies;
};

// What a timeline takes from the settings, once, as every run does.
struct TimelineSettings {
    // The list's rate; "same as source" for each clip's own.
    FrameRate listRate = FrameRate::byDefault();
    QVector<bool> patchlist;
    bool reversedpatch = false;
    QString name;
    // The cameras of a take as one multicam clip.
    bool takes = true;
    // Where copies of drifting recordings conformed to their camera's clock go; none without.
    QString conformFolder;
};

// The settings record's, for the clips of `sourceFolder`: the timeline is named after it.
TimelineSettings timelineSettingsFrom(const Prefs& prefs, const QString& sourceFolder);

// The timeline of the shown camera clips and their pairs (the clips carry the starts pairing
// found, `withPlacedStarts`). A list at each clip's own rate whose cameras differ in rate is
// refused, as the ALE is.
Result<Timeline> buildTimeline(const QVector<ClipItem>& clips, const QVector<SoundPair>& pairs, const TimelineSettings& settings);

// The notice naming the camera clips a timeline left out, or nothing.
std::optional<QString> leftOutNotice(const Timeline& timeline);
