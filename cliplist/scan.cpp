#include "cliplist/scan.h"

const char* const kNoRateInClip = "Cound not find FPS in clip, set manual and reload clips";

ScanSettings scanSettingsFrom(const Prefs& prefs, Platform platform)
{
    ScanSettings settings;
    settings.huntirig = prefs.flag("huntirig");
    settings.huntltc = prefs.flag("huntltc");
    settings.colorsystem = prefs.text("colorsystem");
    settings.sourceSub = prefs.flag("sourceSub");
    settings.patchlist = prefs.patchlist();
    settings.ffprobe = prefs.text("FFprobe");
    settings.ffmpeg = prefs.text("FFmpeg");
    settings.platform = platform;
    return settings;
}

QString failureMessage(const QStringList& failures)
{
    return QStringLiteral("These files could not be read and are left out:\n\n") + failures.join(QLatin1Char('\n'));
}

QString ltcMissMessage(const QStringList& misses)
{
    return QStringLiteral("No LTC start was taken for these files; they keep their own start:\n\n")
        + misses.join(QLatin1Char('\n'));
}
