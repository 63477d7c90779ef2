#pragma once

#include "base/platform.h"
#include "base/result.h"
#include "clips/clipitem.h"
#include "settings/prefs.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <functional>

// What a scan reads from the settings.
struct ScanSettings {
    bool huntirig = false;
    bool huntltc = false;
    QString colorsystem = QStringLiteral("25");
    bool sourceSub = true;
    QVector<bool> patchlist;
    QString ffprobe;
    // FFprobe runs at a time.
    int probeJobs = QThread::idealThreadCount();
    QString ffmpeg;
    Platform platform = currentPlatform();
};

// The scan's settings as the settings record holds them.
ScanSettings scanSettingsFrom(const Prefs& prefs, Platform platform);

// How a scan talks to its front end and reaches the outside world. Unset analysis and IRIG
// functions use the real readers and the real recovery.
struct ScanHooks {
    std::function<void(const QString&)> info;
    std::function<void(const QString&)> warn;
    std::function<void(const QString&)> setLastInputLoc;
    // After each clip is appended: the list so far.
    std::function<void(const QVector<ClipItem>&)> clipAppended;
    // The new clip list once the scan ends (loaded or stopped), before any warning about the files
    // it left out.
    std::function<void(const QVector<ClipItem>&)> showList;
    std::function<Result<ClipItem>(const QString& path)> analyseClip;
    std::function<double(const QString& path, int chan, double offset)> recoverIrigStart;
};

struct ScanResult {
    enum class Outcome {
        Refused, // IRIG search at a rate IRIG cannot carry
        Nothing, // no name, no such file or folder, or no media file: nothing changed
        Stopped, // a clip without a rate in same-as-source mode: the clips before it
        Loaded,
    };
    Outcome outcome = Outcome::Nothing;
    QVector<ClipItem> clips; // the new clip list, from Stopped on
    QStringList failures; // files left out, each with its reason
    QStringList ltcMisses; // clips the LTC search left with their own start, each with the reason
};

extern const char* const kNoRateInClip;

// Collects, analyses, orders and groups the media files among the names.
ScanResult getfiles(const QStringList& names, const ScanSettings& settings, const ScanHooks& hooks);

// The one warning that names the files a scan left out.
QString failureMessage(const QStringList& failures);
// The one warning that names the clips where LTC gave no start.
QString ltcMissMessage(const QStringList& misses);
