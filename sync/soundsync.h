#pragma once

#include "base/runoutcome.h"
#include "clips/clipitem.h"
#include "clips/soundpair.h"
#include "timecode/framerate.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

struct SyncSettings {
    FrameRate listRate = FrameRate::byDefault();
    QString ffmpeg;
    // The recordings' ticked channels, as the render mixes them.
    QVector<bool> patchlist = QVector<bool>(16, false);
    bool reversedpatch = false;
    // Compare the sound of each pair; off: pairs by timecode alone.
    bool waveform = true;
    // How far the waveform may move a pair from its timecode offset, each way.
    double searchSeconds = 10;
    // How much of a camera clip's sound is compared.
    double probeSeconds = 60;
    // A clip without timecode is searched for this much of a recording at a time (each stretch
    // overlapping the next by the compared sound), so memory stays bounded however long the take.
    double stretchSeconds = 600;
};

// Confident: the peak stands this many times above any other place, and reaches this height.
constexpr double kConfidentRatio = 2.0;
constexpr double kConfidentPeak = 0.08;

struct SyncResult {
    QVector<SoundPair> pairs;
    // Camera clips without a start that were placed by their sound: the record with its new start
    // (start source "sync").
    QVector<ClipItem> placed;
    // Clips whose sound could not be had, one line each.
    QStringList problems;
    // Camera clips that found no recording, each with the reason.
    QStringList unpaired;
    // Cancelled before its end, with why; what was found until then stands.
    RunOutcome outcome = RunOutcome::finished();
};

// What a pairing asks of whoever runs it: whether to stop (asked between steps and while a
// decoder runs), and how far it has come.
struct SyncControl {
    std::function<bool()> cancelled = [] { return false; };
    // Steps done of all the steps: pairs checked and clips without timecode looked for.
    std::function<void(int done, int total)> progress = [](int, int) {};
};

// One line for the status: how many pairs, and how many of each verdict.
QString pairingSummary(const SyncResult& result);
// The one message that names the camera clips without a recording, each with the reason.
QString unpairedMessage(const QStringList& unpaired);

// Pairs the shoot's camera clips with its recordings by timecode and checks each pair by its
// waveform; camera clips without a start are looked for in the recordings of the same day.
SyncResult syncShoot(const QVector<ClipItem>& clips, const SyncSettings& settings, const SyncControl& control = {});
