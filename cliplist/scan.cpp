#include "cliplist/scan.h"

#include "base/offthread.h"
#include "base/processpool.h"
#include "cliplist/scanorder.h"
#include "cliplist/sourcecollect.h"
#include "clips/getclip.h"
#include "clips/probereader.h"
#include "irig/getirig.h"
#include "irig/irigplan.h"
#include "ltc/ltcsearch.h"
#include "timecode/framerate.h"
#include "timecode/timecode.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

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

namespace {

// The list as it stands is shown first; the files left out are named after it, then the clips
// LTC gave no start.
void finish(const ScanResult& result, const ScanHooks& hooks)
{
    if (hooks.showList)
        hooks.showList(result.clips);
    if (!result.failures.isEmpty())
        hooks.warn(failureMessage(result.failures));
    if (!result.ltcMisses.isEmpty())
        hooks.warn(ltcMissMessage(result.ltcMisses));
}

// Audio streams FFmpeg maps for an LTC search: a WAV file has one.
int audioStreams(const ClipItem& clip)
{
    if (!clip.tracklist)
        return clip.numchan > 0 ? 1 : 0;
    int streams = 0;
    for (const Track& track : *clip.tracklist)
        streams += track.channels > 0 ? 1 : 0;
    return streams;
}

// Takes an LTC start into the clip when its rate agrees with the list's, else names the clip.
void takeLtc(ClipItem& clip, const LtcFinding& finding, const QString& colorsystem, QStringList* misses)
{
    if (!finding.start) {
        *misses << QStringLiteral("%1: no LTC found").arg(clip.fullpath);
        return;
    }
    const LtcStart& found = *finding.start;
    const bool ownRate = meansSameAsSource(colorsystem);
    const QString listRate = ownRate && clip.fps ? *clip.fps : colorsystem;
    const bool rateKnown = FrameRate::fromText(listRate) && !(ownRate && listRate == QLatin1String("unknown"));
    if (rateKnown && !ltcRateAgrees(found.rate, listRate)) {
        *misses << QStringLiteral("%1: the LTC on channel %2 runs at %3, not at %4")
                       .arg(clip.fullpath)
                       .arg(finding.channel)
                       .arg(found.rate, listRate);
        return;
    }
    if (clip.isWav() && clip.samrate) {
        clip.tc = finding.samrate == *clip.samrate ? found.samples
                                                   : qint64(double(found.samples) * *clip.samrate / finding.samrate + 0.5);
        if (!clip.fps || *clip.fps == QLatin1String("unknown"))
            clip.fps = found.rate;
    } else {
        clip.tc = Timecode::fromSamples(rateKnown ? listRate : found.rate, found.samples, finding.samrate)->text();
    }
    clip.tcsource = QStringLiteral("ltc");
}

// Why a search could not run at all (FFmpeg missing or failing), said once after the scan.
struct SearchProblems {
    QString irig;
    QString ltc;
};

// Each clip with its start from IRIG and, after it, from LTC where those searches are on, appended
// in list order; the extractions run several at once.
void appendWithSignalStarts(const QVector<ClipItem>& clips, const ScanSettings& settings, const ScanHooks& hooks,
                            ScanResult& result, SearchProblems& problems)
{
    const bool irigRuns = settings.huntirig && !hooks.recoverIrigStart;
    std::vector<getIrig::Extraction> irigJobs(size_t(clips.size()));
    std::vector<LtcExtraction> ltcJobs(size_t(clips.size()));
    QVector<ProcessPool::Job> jobs;
    for (int i = 0; i < clips.size(); ++i) {
        const ClipItem& clip = clips[i];
        if (irigRuns) {
            auto& job = irigJobs[size_t(i)];
            job = getIrig::prepare(clip.fullpath, irigChannel(clip.numchan, settings.patchlist), irigOffset(clip.lengthSeconds));
            jobs.append({QStringLiteral("irig:") + clip.fullpath, settings.ffmpeg, job.arguments, job.options});
        }
        if (settings.huntltc && audioStreams(clip) > 0) {
            auto& job = ltcJobs[size_t(i)];
            job = prepareLtcExtraction(clip.fullpath, audioStreams(clip));
            jobs.append({QStringLiteral("ltc:") + clip.fullpath, settings.ffmpeg, job.arguments, job.options});
        }
    }
    ProcessPool extractions(jobs, settings.probeJobs);

    for (int i = 0; i < clips.size(); ++i) {
        ClipItem clip = clips[i];
        if (settings.huntirig) {
            double start = -1;
            if (hooks.recoverIrigStart) {
                start = hooks.recoverIrigStart(clip.fullpath, irigChannel(clip.numchan, settings.patchlist),
                                               irigOffset(clip.lengthSeconds));
            } else {
                const getIrig found(extractions.take(QStringLiteral("irig:") + clip.fullpath), irigJobs[size_t(i)]);
                irigJobs[size_t(i)].folder.reset();
                if (!found.problem.isEmpty())
                    problems.irig = found.problem;
                start = found.irigstarttime;
            }
            clip.tc = irigStartText(start, settings.colorsystem);
            clip.tcsource = start >= 0 ? QStringLiteral("irig") : QStringLiteral("none");
        }
        if (settings.huntltc) {
            if (audioStreams(clip) == 0) {
                result.ltcMisses << QStringLiteral("%1: no audio").arg(clip.fullpath);
            } else {
                // A minute of audio a channel is decoded off this thread, so a window keeps turning.
                const ProcessResult run = extractions.take(QStringLiteral("ltc:") + clip.fullpath);
                const LtcExtraction& job = ltcJobs[size_t(i)];
                const LtcFinding found = waitTurning<LtcFinding>([&run, &job] { return readLtcExtraction(run, job); });
                ltcJobs[size_t(i)].folder.reset();
                if (!found.problem.isEmpty())
                    problems.ltc = found.problem;
                else
                    takeLtc(clip, found, settings.colorsystem, &result.ltcMisses);
            }
        }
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
        if (!settings.huntirig && !settings.huntltc) {
            result.clips.append(analysed.last());
            if (hooks.clipAppended)
                hooks.clipAppended(result.clips);
        }
    }

    // ...then their starts from IRIG or LTC.
    SearchProblems searchProblems;
    if (settings.huntirig || settings.huntltc)
        appendWithSignalStarts(analysed, settings, hooks, result, searchProblems);
    if (stopped) {
        hooks.warn(QString::fromLatin1(kNoRateInClip));
        result.outcome = ScanResult::Outcome::Stopped;
        finish(result, hooks);
        return result;
    }

    // A search that could not run is no clip without IRIG or LTC: say so once.
    if (!searchProblems.irig.isEmpty())
        result.failures << QStringLiteral("IRIG search: ") + searchProblems.irig;
    if (!searchProblems.ltc.isEmpty())
        result.failures << QStringLiteral("LTC search: ") + searchProblems.ltc;
    orderClips(result.clips);
    checkspanned(result.clips);
    result.outcome = ScanResult::Outcome::Loaded;
    hooks.info(QStringLiteral("Files are loaded"));
    finish(result, hooks);
    return result;
}
