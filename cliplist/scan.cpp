#include "cliplist/scan.h"

#include "cliplist/scanorder.h"
#include "cliplist/sourcecollect.h"
#include "clips/getclip.h"
#include "irig/getirig.h"
#include "irig/irigplan.h"
#include "timecode/framerate.h"

#include <QFileInfo>

const char* const kNoRateInClip = "Cound not find FPS in clip, set manual and reload clips";

ScanSettings scanSettingsFrom(const Prefs& prefs, Platform platform)
{
    ScanSettings settings;
    settings.huntirig = prefs.flag("huntirig");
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

ScanResult getfiles(const QStringList& names, const ScanSettings& settings, const ScanHooks& hooks)
{
    ScanResult result;
    if (settings.huntirig && !irigCarriesRate(settings.colorsystem)) {
        hooks.warn(QString::fromLatin1(kIrigRateRefused));
        result.outcome = ScanResult::Outcome::Refused;
        return result;
    }
    if (names.isEmpty() || names.first().isEmpty())
        return result;

    const QFileInfo first(names.first());
    if (first.isDir())
        hooks.setLastInputLoc(names.first());
    else if (first.isFile())
        hooks.setLastInputLoc(splitClipPath(settings.platform, names.first()).folder);
    else
        return result;

    const QStringList paths = collectSources(names, settings.sourceSub, settings.platform);
    if (paths.isEmpty())
        return result;

    hooks.info(QStringLiteral("Please wait while files are scanned"));
    const auto analyse = hooks.analyseClip ? hooks.analyseClip : [&settings](const QString& path) {
        return GetClip(settings.platform, settings.ffprobe, path);
    };
    const auto irig
        = hooks.recoverIrigStart ? hooks.recoverIrigStart : [&settings](const QString& path, int chan, double offset) {
              return getIrig(settings.ffmpeg, path, chan, offset).irigstarttime;
          };

    for (const QString& path : paths) {
        auto analysed = analyse(path);
        if (!analysed) {
            result.failures << analysed.error();
            continue;
        }
        ClipItem clip = std::move(analysed.value());
        if (meansSameAsSource(settings.colorsystem) && (!clip.fps || clip.fps->contains(QLatin1String("NA")))) {
            hooks.warn(QString::fromLatin1(kNoRateInClip));
            result.outcome = ScanResult::Outcome::Stopped;
            if (!result.failures.isEmpty())
                hooks.warn(failureMessage(result.failures));
            return result;
        }
        if (settings.huntirig) {
            const int chan = irigChannel(clip.numchan, settings.patchlist);
            clip.tc = irigStartText(irig(clip.fullpath, chan, irigOffset(clip.lengthSeconds)));
        }
        result.clips.append(std::move(clip));
        if (hooks.clipAppended)
            hooks.clipAppended(result.clips);
    }

    orderClips(result.clips);
    checkspanned(result.clips);
    result.outcome = ScanResult::Outcome::Loaded;
    hooks.info(QStringLiteral("Files are loaded"));
    if (!result.failures.isEmpty())
        hooks.warn(failureMessage(result.failures));
    return result;
}
