#include "cliplist/scan.h"

#include <QLocale>
#include <QStandardPaths>

const char* const kNoRateInClip = "Cound not find FPS in clip, set manual and reload clips";

ScanSettings scanSettingsFrom(const Prefs& prefs, Platform platform)
{
    // The prober, its timeout and the job count keep their defaults here; while probeWorker stays
    // empty, the scan probes with FFprobe.
    ScanSettings settings;
    settings.huntirig = prefs.get(setting::huntirig);
    settings.huntltc = prefs.get(setting::huntltc);
    settings.listRate = FrameRate::fromSetting(prefs.get(setting::colorsystem));
    settings.sourceSub = prefs.get(setting::sourceSub);
    settings.patchlist = prefs.patchlist();
    settings.ffprobe = prefs.get(setting::FFprobe);
    settings.ffmpeg = prefs.get(setting::FFmpeg);
    settings.platform = platform;
    return settings;
}

QString failureMessage(const QStringList& failures)
{
    // An empty list would still give the heading, so callers check for entries first.
    return QStringLiteral("These files could not be read and are left out:\n\n") + failures.join(QLatin1Char('\n'));
}

QString ltcMissMessage(const QStringList& misses)
{
    return QStringLiteral("No LTC start was taken for these files; they keep their own start:\n\n")
        + misses.join(QLatin1Char('\n'));
}

QString irigMissMessage(const QStringList& misses)
{
    return QStringLiteral("No IRIG start was taken for these files; they keep their own start:\n\n")
        + misses.join(QLatin1Char('\n'));
}

QString cancelledScanText(int listed, int found)
{
    const QLocale english(QLocale::English);
    return QStringLiteral("Scan cancelled: %1 of %2 %3 listed")
        .arg(english.toString(listed), english.toString(found), found == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}
