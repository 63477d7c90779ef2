#pragma once

#include "clips/startsource.h"
#include "clips/starttime.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// A stream the render maps: "0:" and the stream index, and its audio channels (0 for video).
struct Track {
    QString label;
    int channels = 0;

    bool operator==(const Track& other) const { return label == other.label && channels == other.channels; }
};

// A named channel of a recording, as its recorder lists it (1-based channel index).
struct TrackName {
    int channel = 0;
    QString name;
    QString function;

    bool operator==(const TrackName& other) const
    {
        return channel == other.channel && name == other.name && function == other.function;
    }
};

// What a recorder's iXML chunk says of a take besides its scene, take, rate and start; empty where
// it says nothing.
struct RecorderMetadata {
    QString project;
    QString tape;
    QString note;
    std::optional<bool> circled;
    QVector<TrackName> tracknames;
    // The speed block says the recording ran 0.1% off its timecode (pulled down or up).
    bool speedPulled = false;
    // The split set a file belongs to: the family's id, its number of files and this file's
    // place in it (1-based); empty and 0 when not said.
    QString familyUid;
    int totalFiles = 0;
    int fileSetIndex = 0;
};

// Where a clip stands in a render: what the list shows, the run reports and the next run reads
// (it leaves Done clips out).
// Skipped: the user chose to leave the clip out (its output is a file Tollamere did not make).
enum class RenderState { Waiting, Rendering, Done, Failed, Stopped, Skipped };

// Fields the probe reader fills for information only; nothing else reads them.
struct ProbeDetails {
    QString colorsampling = QStringLiteral("unknown");
    QString codec = QStringLiteral("unknown");
    QString interlace = QStringLiteral("progressive");
    QString vidbitrate = QStringLiteral("unknown");
    QString res = QStringLiteral("unknown");
    double rangeStart = -1;
    double rangeEnd = -1;
    std::optional<QString> creationtime;
    std::optional<QString> originalcreationtime;
    std::optional<QString> reelname;
    // The video's rate changes within the clip; its rate is the average, snapped to a known rate.
    bool variableRate = false;
    // Seconds the first audio stream starts after the first video frame (0 when they start
    // together, or either is missing).
    double audioDelay = 0;
    // Where the file keeps its start in two places that differ: the one taken, and what the other
    // says, one line each. Empty when they agree or there is one.
    QStringList timecodeChoice;
};

// One analysed media file. Every record in the clip list has all of these fields; `samrate` only
// WAV recordings have, `tracklist` and `details` only files described by FFprobe.
struct ClipItem {
    QString fullpath;
    QString folder;
    QString fn;
    QString ext;
    QString scene;
    QString take = QStringLiteral("NA");
    // The clip's own rate text, "unknown" when a WAV names none; no value (written as -1) when
    // FFprobe found no video stream with a rate.
    std::optional<QString> fps = QStringLiteral("unknown");
    QString creationdate;
    // The day is the file's own date (copied files carry the day they were copied), not one the
    // recorder or the camera wrote; not written to the record.
    bool dateFromFile = false;
    int numchan = 0;
    std::optional<int> samrate;
    double durationSamplesOrSeconds = 0; // sample frames for WAV recordings, seconds otherwise
    double lengthSeconds = 0;
    // A recording's samples since midnight (none without a time reference), or a camera's label.
    StartTime tc;
    std::optional<QVector<Track>> tracklist;
    std::optional<ProbeDetails> details;
    // Where the start came from.
    StartSource tcsource = StartSource::None;
    RecorderMetadata recorder;
    // Things worth knowing that did not stop the analysis (an iXML chunk that could not be read).
    QStringList notes;
    QVector<ClipItem> children;
    bool display = true;
    RenderState renderState = RenderState::Waiting;

    // A clip without a start of its own shows midnight; pairing and exports leave it out.
    bool hasStart() const { return tcsource != StartSource::None; }
    bool isWav() const { return isWavExtension(ext); }
    // ".wav" in any case, and broadcast-wave recordings named ".bwf".
    static bool isWavExtension(const QString& extension)
    {
        const QString lower = extension.toLower();
        return lower.contains(QLatin1String("wav")) || lower == QLatin1String(".bwf");
    }
};
