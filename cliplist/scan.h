#pragma once

#include "base/platform.h"
#include "base/result.h"
#include "base/runoutcome.h"
#include "clips/clipitem.h"
#include "clips/mediadescriber.h"
#include "settings/prefs.h"
#include "timecode/framerate.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

// What a scan reads from the settings.
struct ScanSettings {
    bool huntirig = false;
    bool huntltc = false;
    // The list's rate; "same as source" for each clip's own.
    FrameRate listRate = FrameRate::byDefault();
    bool sourceSub = true;
    QVector<bool> patchlist;
    QString ffprobe;
    // The scan's own prober (tollamere-probe); empty: FFprobe describes every file.
    QString probeWorker;
    // How long the prober may take over one file before it counts as hung on it.
    int probeTimeoutMs = 30000;
    // Files described at a time.
    int probeJobs = usableCores();
    QString ffmpeg;
    Platform platform = currentPlatform();
};

// The scan's settings as the settings record holds them.
ScanSettings scanSettingsFrom(const Prefs& prefs, Platform platform);

struct ScanResult {
    // Finished: the list is loaded; Cancelled by cancel(): the clips so far, no warning; Failed:
    // no name, no such file or folder, or no media file, and nothing changed.
    RunOutcome outcome = RunOutcome::failed(QStringLiteral("no media file to list"));
    QVector<ClipItem> clips; // the new clip list, once Loaded
    QStringList failures; // files left out, each with its reason
    QStringList ltcMisses; // clips the LTC search left with their own start, each with the reason
    QStringList irigMisses; // clips whose rate IRIG cannot be counted at, each with its rate
    // What the front end shows once the list is shown, in this order.
    QStringList warnings;
    // How many media files a cancelled scan had found to read.
    int filesFound = 0;
};

extern const char* const kNoRateInClip;

// What a cancelled scan leaves: "Scan cancelled: 152 of 3,000 files listed".
QString cancelledScanText(int listed, int found);

// The one warning that names the files a scan left out.
QString failureMessage(const QStringList& failures);
// The one warning that names the clips where LTC gave no start.
QString ltcMissMessage(const QStringList& misses);
// The one warning that names the clips IRIG could give no start at their rate.
QString irigMissMessage(const QStringList& misses);
