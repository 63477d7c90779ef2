#include "cliplist/scan.h"

#include "base/processpool.h"
#include "cliplist/scanorder.h"
#include "cliplist/sourcecollect.h"
#include "clips/getclip.h"
#include "clips/probereader.h"
#include "irig/getirig.h"
#include "irig/irigplan.h"
#include "timecode/framerate.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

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

namespace {

// The list as it stands is shown first; the files left out are named after it.
void finish(const ScanResult& result, const ScanHooks& hooks)
{
    if (hooks.showList)
        hooks.showList(result.clips);
    if (!result.failures.isEmpty())
        hooks.warn(failureMessage(result.failures));
}

// Each clip with its start from IRIG, appended in list order; the extractions run several at once.
void appendWithIrigStarts(const QVector<ClipItem>& clips, const ScanSettings& settings, const ScanHooks& hooks,
                          ScanResult& result, QString* problem)
{
    std::vector<getIrig::Extraction> prepared;
    std::unique_ptr<ProcessPool> extractions;
    if (!hooks.recoverIrigStart) {
        QVector<ProcessPool::Job> jobs;
        for (const ClipItem& clip : clips) {
            prepared.push_back(
                getIrig::prepare(clip.fullpath, irigChannel(clip.numchan, settings.patchlist), irigOffset(clip.lengthSeconds)));
            jobs.append({clip.fullpath, settings.ffmpeg, prepared.back().arguments, prepared.back().options});
        }
        extractions = std::make_unique<ProcessPool>(jobs, settings.probeJobs);
    }
    for (int i = 0; i < clips.size(); ++i) {
        ClipItem clip = clips[i];
        double start = -1;
        if (hooks.recoverIrigStart) {
            start = hooks.recoverIrigStart(clip.fullpath, irigChannel(clip.numchan, settings.patchlist),
                                           irigOffset(clip.lengthSeconds));
        } else {
            const getIrig found(extractions->take(clip.fullpath), prepared[size_t(i)]);
            prepared[size_t(i)].folder.reset();
            if (!found.problem.isEmpty())
                *problem = found.problem;
            start = found.irigstarttime;
        }
        clip.tc = irigStartText(start, settings.colorsystem);
        result.clips.append(std::move(clip));
        if (hooks.clipAppended)
            hooks.clipAppended(result.clips);
    }
}

} // namespace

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

    const CollectedSources sources = collectSources(names, settings.sourceSub, settings.platform);
    result.failures = sources.problems;
    for (const QString& name : names) {
        // The source folder, absolute, so kept subfolders come out the same however it was named.
        const QFileInfo info(name);
        if (info.isDir() || info.isFile()) {
            hooks.setLastInputLoc(
                nativePath(settings.platform, QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath())));
            break;
        }
    }
    const QStringList& paths = sources.paths;
    if (paths.isEmpty()) {
        if (!result.failures.isEmpty())
            hooks.warn(failureMessage(result.failures));
        return result;
    }

    hooks.info(QStringLiteral("Please wait while files are scanned"));
    // FFprobe runs for several files at once, ahead of the scan; the clips are still taken in
    // list order, so the list, its order and its warnings are those of a serial scan.
    std::unique_ptr<ProcessPool> probes;
    if (!hooks.analyseClip) {
        QVector<ProcessPool::Job> jobs;
        for (const QString& path : paths) {
            if (needsProbe(settings.platform, path))
                jobs.append({path, settings.ffprobe, probeArguments(programPath(settings.platform, path)), ProcessOptions()});
        }
        probes = std::make_unique<ProcessPool>(jobs, settings.probeJobs);
    }
    const auto analyse = hooks.analyseClip ? hooks.analyseClip : [&settings, &probes](const QString& path) {
        if (needsProbe(settings.platform, path))
            return GetClipFromProbe(settings.platform, path, probes->take(path));
        return GetClip(settings.platform, settings.ffprobe, path);
    };

    // First every clip up to the first one without a rate (where a serial scan stops)...
    QVector<ClipItem> analysed;
    bool stopped = false;
    for (const QString& path : paths) {
        auto clip = analyse(path);
        if (!clip) {
            result.failures << clip.error();
            continue;
        }
        if (meansSameAsSource(settings.colorsystem) && (!clip->fps || clip->fps->contains(QLatin1String("NA")))) {
            stopped = true;
            break;
        }
        analysed.append(std::move(clip.value()));
        if (!settings.huntirig) {
            result.clips.append(analysed.last());
            if (hooks.clipAppended)
                hooks.clipAppended(result.clips);
        }
    }

    // ...then their IRIG starts.
    QString irigProblem;
    if (settings.huntirig)
        appendWithIrigStarts(analysed, settings, hooks, result, &irigProblem);
    if (stopped) {
        hooks.warn(QString::fromLatin1(kNoRateInClip));
        result.outcome = ScanResult::Outcome::Stopped;
        finish(result, hooks);
        return result;
    }

    // A search that could not run is no clip without IRIG: say so once.
    if (!irigProblem.isEmpty())
        result.failures << QStringLiteral("IRIG search: ") + irigProblem;
    orderClips(result.clips);
    checkspanned(result.clips);
    result.outcome = ScanResult::Outcome::Loaded;
    hooks.info(QStringLiteral("Files are loaded"));
    finish(result, hooks);
    return result;
}
