// What pairing sound with picture costs: the waveform check of one pair (a camera minute against a
// ten-minute take, one core), and the whole pairing of the synthetic shoot against its scan.
#include "cliplist/scanrun.h"
#include "sync/soundsync.h"
#include "syncshoot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Makes the signal-driven scan a blocking call: a local event loop runs until finished arrives,
// and the handler copies the result out before it quits the loop.
ScanResult scan(const QString& root)
{
    ScanRun run;
    ScanResult result;
    QEventLoop loop;
    QObject::connect(&run, &ScanRun::finished, &loop, [&](const ScanResult& r) {
        result = r;
        loop.quit();
    });
    ScanSettings settings;
    settings.ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    // The search is limited to the folder of this benchmark's own executable.
    settings.probeWorker = QStandardPaths::findExecutable(QStringLiteral("tollamere-probe"), {QCoreApplication::applicationDirPath()});
    run.start({root}, settings);
    loop.exec();
    return result;
}

// The waveform flag is the one thing that differs between calls, so the difference between two
// timings is the cost of the waveform check.
SyncSettings settings(bool waveform)
{
    SyncSettings s;
    s.ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    s.patchlist[0] = s.patchlist[1] = true;
    s.waveform = waveform;
    return s;
}

} // namespace

// Returns 1 when a fixture cannot be made or a pairing is not the expected one, so a wrong result
// is not reported as a timing.
int main(int argc, char** argv)
{
    // The event loop in scan() and applicationDirPath() both need this object to exist.
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;

    // A ten-minute take and a camera minute heard from five minutes in.
    QTemporaryDir take;
    // The camera's sound starts 300 seconds into the take, and its label 10:05:00:00 lies five
    // minutes after ten hours, so timecode and waveform point to the same place.
    const auto speech = syncshoot::speech(600, 21);
    if (!syncshoot::recording(take.filePath("sound/LONG.WAV"), speech, 10 * syncshoot::kHour, "2026-03-04")
        || !syncshoot::camera(take.filePath("camera/C001.mov"), syncshoot::scratch(speech, 300, 60, 22), "10:05:00:00",
                              "2026-03-04"))
        return 1;
    // Scanned once outside the loop, so the pair timings hold no scan time.
    const ScanResult one = scan(take.path());
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const SyncResult checked = syncShoot(one.clips, settings(true));
        const double withWaveform = clock.nsecsElapsed() / 1e9;
        clock.restart();
        syncShoot(one.clips, settings(false));
        const double byTimecode = clock.nsecsElapsed() / 1e9;
        if (checked.pairs.size() != 1 || checked.pairs[0].verdict != QLatin1String("confirmed"))
            return 1;
        // With 1.5 s for the full pairing and 0.2 s by timecode alone, the check counts as 1.3 s.
        best = std::min(best, withWaveform - byTimecode);
    }
    std::printf("waveform check of one pair (60 s of camera sound, 10-minute take): %.3f s (best of %d)\n", best, runs);

    QTemporaryDir shoot;
    if (!syncshoot::make(shoot.path()))
        return 1;
    double scanBest = 1e9;
    double syncBest = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const ScanResult scanned = scan(shoot.path());
        scanBest = std::min(scanBest, clock.nsecsElapsed() / 1e9);
        // Restarted so that the pairing time leaves out the scan just measured.
        clock.restart();
        const SyncResult synced = syncShoot(scanned.clips, settings(true));
        syncBest = std::min(syncBest, clock.nsecsElapsed() / 1e9);
        if (synced.pairs.size() != 5)
            return 1;
    }
    // The two minima may come from different runs, so the ratio compares best with best.
    std::printf("synthetic shoot (9 files, 5 pairs): scan %.3f s, pairing %.3f s, ratio %.1f (best of %d)\n", scanBest,
                syncBest, syncBest / scanBest, runs);
    return 0;
}
