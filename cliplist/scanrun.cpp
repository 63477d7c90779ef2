#include "cliplist/scanrun.h"

#include "base/partialfiles.h"
#include "base/processpool.h"
#include "base/workerpool.h"
#include "cliplist/cliptable.h"
#include "cliplist/scanorder.h"
#include "cliplist/sourcecollect.h"
#include "clips/clipstart.h"
#include "clips/getclip.h"
#include "clips/probereader.h"
#include "irig/getirig.h"
#include "irig/irigplan.h"
#include "ltc/ltcsearch.h"
#include "timecode/framerate.h"
#include "timecode/timecode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cmath>

namespace {

// How long one turn of the scan may hold the event loop before it lets it turn again.
constexpr int kSliceMs = 15;

// Files the prober may fail on (die, hang, answer nonsense) before FFprobe describes the rest.
constexpr int kProberFailuresBeforeFallback = 3;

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
void takeLtc(ClipItem& clip, const LtcFinding& finding, const FrameRate& listRate, QStringList* misses)
{
    if (!finding.start && !finding.unsupportedRate.isEmpty()) {
        *misses << QStringLiteral("%1: the LTC on channel %2 runs at %3, which is not a supported LTC rate")
                       .arg(clip.fullpath)
                       .arg(finding.channel)
                       .arg(finding.unsupportedRate);
        return;
    }
    if (!finding.start) {
        *misses << QStringLiteral("%1: no LTC found").arg(clip.fullpath);
        return;
    }
    const LtcStart& found = *finding.start;
    const std::optional<FrameRate> rate = listRate.isSameAsSource() ? ownRate(clip) : std::optional<FrameRate>(listRate);
    if (rate && !ltcRateAgrees(found.rate, *rate)) {
        *misses << QStringLiteral("%1: the LTC on channel %2 runs at %3, not at %4")
                       .arg(clip.fullpath)
                       .arg(finding.channel)
                       .arg(found.rate.text(), rate->text());
        return;
    }
    if (clip.isWav() && clip.samrate) {
        // The channel was decoded at its own rate; the start counts the recording's samples.
        const auto samples = StartTime::ofSamples(found.samples, finding.samrate).samplesAt(*clip.samrate);
        clip.tc = StartTime::ofSamples(samples.value_or(0), *clip.samrate);
        if (!clip.fps || *clip.fps == QLatin1String("unknown"))
            clip.fps = found.rate.text();
    } else {
        // A camera's start is the label of its first video frame: audio that starts later than
        // the picture began that much before the code's first sample. The label is kept at the
        // clip's own rate; the list brings it to its own by real time.
        const auto own = ownRate(clip);
        const FrameRate labelRate = own ? *own : rate ? *rate : found.rate;
        const double delay = clip.details ? clip.details->audioDelay : 0;
        const qint64 firstFrame = found.samples - qint64(std::llround(delay * finding.samrate));
        const auto label = Timecode::frameInProgress(labelRate, firstFrame, finding.samrate);
        clip.tc = StartTime::ofLabel(label ? label->text() : QStringLiteral("NA"), labelRate);
    }
    clip.tcsource = StartSource::Ltc;
}

// The rate a clip's IRIG start is counted at (the list's, or at "same as source" the clip's own),
// when IRIG's whole seconds can be counted at it.
std::optional<FrameRate> irigRate(const ClipItem& clip, const FrameRate& listRate)
{
    const auto rate = listedRate(clip, listRate);
    return rate && rate->irigCarries() ? rate : std::nullopt;
}

QString irigKey(const ClipItem& clip) { return QStringLiteral("irig:") + clip.fullpath; }
QString ltcKey(const ClipItem& clip) { return QStringLiteral("ltc:") + clip.fullpath; }

} // namespace

// The prepared extractions of the clips being searched, by clip; each owns its temporary folder.
// An LTC extraction is shared with the worker thread decoding it, so its folder outlives a cancel
// until the decode has ended.
struct ScanRun::Extractions {
    std::vector<getIrig::Extraction> irig;
    std::vector<std::shared_ptr<LtcExtraction>> ltc;
};

ScanRun::ScanRun(QObject* parent) : QObject(parent)
{
    step_.setSingleShot(true);
    step_.setInterval(0);
    connect(&step_, &QTimer::timeout, this, &ScanRun::advance);
}

ScanRun::~ScanRun()
{
    cancel(QStringLiteral("the scan was closed"));
    decoders_.waitForDone();
}

void ScanRun::start(const QStringList& names, const ScanSettings& settings)
{
    cancel(QStringLiteral("another scan started"));
    ++generation_;
    settings_ = settings;
    result_ = ScanResult();
    paths_.clear();
    analysed_.clear();
    phase_ = Phase::Analysing;
    next_ = 0;
    done_ = 0;
    irigProblem_.clear();
    ltcProblem_.clear();
    proberFailures_ = 0;
    proberFailed_.clear();
    running_ = true;

    if (names.isEmpty() || names.first().isEmpty())
        return finishSoon();

    const CollectedSources sources = collectSources(names, settings.sourceSub, settings.platform);
    result_.failures = sources.problems;
    for (const QString& name : names) {
        // The source folder, absolute, so kept subfolders come out the same however it was named.
        const QFileInfo info(name);
        if (info.isDir() || info.isFile()) {
            Q_EMIT sourceFolder(
                nativePath(settings.platform, QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath())));
            break;
        }
    }
    paths_ = sources.paths;
    if (paths_.isEmpty()) {
        if (!result_.failures.isEmpty())
            result_.warnings << failureMessage(result_.failures);
        return finishSoon();
    }

    Q_EMIT info(QStringLiteral("Please wait while files are scanned"));
    Q_EMIT progress(0, paths_.size());
    // Files are described for several at once, ahead of the scan, by the scan's own prober
    // (FFprobe where it is missing or cannot start); the clips are still taken in list order.
    if (!analyseClip) {
        QStringList described;
        for (const QString& path : paths_) {
            if (needsProbe(settings.platform, path))
                described << path;
        }
        if (settings.probeWorker.isEmpty()) {
            probeWithFFprobe(described);
        } else {
            QVector<WorkerPool::Request> requests;
            for (const QString& path : described)
                requests.append({path, probeRequest(programPath(settings.platform, path))});
            workers_ = std::make_unique<WorkerPool>(settings.probeWorker, requests, settings.probeJobs, settings.probeTimeoutMs);
            connect(workers_.get(), &WorkerPool::arrived, this, [this] { step_.start(); });
            connect(workers_.get(), &WorkerPool::unavailable, this, [this] {
                // Deleted from the event loop: this runs inside one of the pool's signals.
                const QStringList rest = workers_->untaken();
                workers_.release()->deleteLater();
                probeWithFFprobe(rest);
                step_.start();
            });
        }
    }
    step_.start();
}

void ScanRun::probeWithFFprobe(const QStringList& paths)
{
    if (!probes_) {
        probes_ = std::make_unique<ProcessPool>(QVector<ProcessPool::Job>(), settings_.probeJobs);
        connect(probes_.get(), &ProcessPool::arrived, this, [this] { step_.start(); });
    }
    // A file costs one time limit in all: FFprobe gets the prober's, not a longer one of its own.
    ProcessOptions options;
    options.timeoutMs = settings_.probeTimeoutMs;
    for (const QString& path : paths)
        probes_->add({path, settings_.ffprobe, probeArguments(programPath(settings_.platform, path)), options});
}

bool ScanRun::probeArrived(const QString& path) const
{
    return (workers_ && workers_->has(path)) || (probes_ && probes_->has(path));
}

std::optional<Description> ScanRun::takeDescription(const QString& path)
{
    if (workers_ && workers_->has(path)) {
        const ProcessResult run = workers_->take(path);
        if (proberAnswered(run))
            return Description{run, QString::fromLatin1(kProberName)};
        // It died on the file or answered something else: FFprobe describes the file, and after
        // a few such files every file the prober has not described yet; not one it hung on.
        const bool hung = !ffprobeRetries(run);
        QStringList retry;
        if (!hung) {
            proberFailed_.insert(path, run);
            retry << path;
        }
        if (++proberFailures_ >= kProberFailuresBeforeFallback) {
            retry << workers_->untaken();
            workers_.release()->deleteLater();
        }
        probeWithFFprobe(retry);
        return hung ? std::optional<Description>(Description{run, QString::fromLatin1(kProberName)}) : std::nullopt;
    }
    const ProcessResult run = probes_->take(path);
    // Where FFprobe does not run at all, the prober's own failure is the one said.
    if (!run.finished() && proberFailed_.contains(path)) {
        ProcessResult failed = proberFailed_.take(path);
        if (failed.finished()) {
            failed.status = ProcessResult::Status::Crashed;
            failed.problem = QStringLiteral("its answer was no description");
        }
        return Description{failed, QString::fromLatin1(kProberName)};
    }
    return Description{run, QStringLiteral("FFprobe")};
}

void ScanRun::cancel(const QString& why)
{
    if (!running_)
        return;
    ++generation_;
    release();
    result_.outcome = RunOutcome::cancelled(why);
    result_.filesFound = int(paths_.size());
    result_.warnings.clear();
    Q_EMIT finished(result_);
}

void ScanRun::release()
{
    running_ = false;
    step_.stop();
    decoding_ = false;
    // Killing the pools kills their programs; the extraction folders go with their jobs.
    probes_.reset();
    workers_.reset();
    proberFailed_.clear();
    extractionPool_.reset();
    extractions_.reset();
}

void ScanRun::finishSoon()
{
    phase_ = Phase::Finishing;
    step_.start();
}

void ScanRun::advance()
{
    QElapsedTimer slice;
    slice.start();
    while (running_) {
        if (slice.elapsed() >= kSliceMs) {
            step_.start();
            return;
        }
        bool moved = false;
        switch (phase_) {
        case Phase::Analysing: moved = analyseNext(); break;
        case Phase::Searching: moved = searchNext(); break;
        case Phase::Finishing: finish(); return;
        }
        // Waiting for an outside program or the decoder: their signals step the scan on.
        if (!moved)
            return;
    }
}

bool ScanRun::analyseNext()
{
    if (next_ >= paths_.size()) {
        if (settings_.huntirig || settings_.huntltc)
            startSearches();
        else
            phase_ = Phase::Finishing;
        return true;
    }
    const QString& path = paths_[next_];
    Result<ClipItem> clip = Failure{};
    if (analyseClip) {
        clip = analyseClip(path);
    } else if (needsProbe(settings_.platform, path)) {
        if (!probeArrived(path))
            return false;
        const auto description = takeDescription(path);
        if (!description)
            return false;
        clip = GetClipFromProbe(settings_.platform, path, description->run, description->by);
    } else {
        clip = GetClip(settings_.platform, settings_.ffprobe, path);
    }
    ++next_;
    if (!clip) {
        result_.failures << clip.error();
        fileDone();
        return true;
    }
    analysed_.append(std::move(clip.value()));
    if (!settings_.huntirig && !settings_.huntltc)
        append(analysed_.last());
    return true;
}

void ScanRun::startSearches()
{
    // What a search that was killed left behind goes before new extractions are made.
    removeStaleTempFolders(QStringLiteral("irig"));
    removeStaleTempFolders(QStringLiteral("ltc"));
    phase_ = Phase::Searching;
    next_ = 0;
    irigTaken_ = ltcTaken_ = decoding_ = false;
    extractions_ = std::make_unique<Extractions>();
    extractions_->irig.resize(size_t(analysed_.size()));
    extractions_->ltc.resize(size_t(analysed_.size()));
    const bool irigRuns = settings_.huntirig && !recoverIrigStart;
    QVector<ProcessPool::Job> jobs;
    for (int i = 0; i < analysed_.size(); ++i) {
        const ClipItem& clip = analysed_[i];
        if (irigRuns && irigRate(clip, settings_.listRate)) {
            auto& job = extractions_->irig[size_t(i)];
            job = getIrig::prepare(clip.fullpath, irigChannel(clip.numchan, settings_.patchlist), irigOffset(clip.lengthSeconds));
            jobs.append({irigKey(clip), settings_.ffmpeg, job.arguments, job.options});
        }
        if (settings_.huntltc && audioStreams(clip) > 0) {
            auto job = std::make_shared<LtcExtraction>(prepareLtcExtraction(clip.fullpath, audioStreams(clip)));
            jobs.append({ltcKey(clip), settings_.ffmpeg, job->arguments, job->options});
            extractions_->ltc[size_t(i)] = std::move(job);
        }
    }
    extractionPool_ = std::make_unique<ProcessPool>(jobs, settings_.probeJobs);
    connect(extractionPool_.get(), &ProcessPool::arrived, this, [this] { step_.start(); });
}

bool ScanRun::searchNext()
{
    if (next_ >= analysed_.size()) {
        phase_ = Phase::Finishing;
        return true;
    }
    if (decoding_)
        return false;
    if (!irigTaken_ && !ltcTaken_)
        current_ = analysed_[next_];
    if (settings_.huntirig && !irigTaken_ && !irigRate(current_, settings_.listRate)) {
        // IRIG names whole seconds: at a rate that cannot count them the clip keeps its start.
        const auto rate = listedRate(current_, settings_.listRate);
        result_.irigMisses << QStringLiteral("%1: IRIG cannot be counted at %2 (it can at %3)")
                                  .arg(current_.fullpath, rate ? rate->text() : QStringLiteral("an unknown rate"),
                                       irigRateList());
        irigTaken_ = true;
    }
    if (settings_.huntirig && !irigTaken_) {
        const FrameRate rate = *irigRate(current_, settings_.listRate);
        std::optional<double> start;
        if (recoverIrigStart) {
            start = recoverIrigStart(current_.fullpath, irigChannel(current_.numchan, settings_.patchlist),
                                     irigOffset(current_.lengthSeconds));
        } else {
            if (!extractionPool_->has(irigKey(current_)))
                return false;
            auto& job = extractions_->irig[size_t(next_)];
            const auto found = getIrig::read(extractionPool_->take(irigKey(current_)), job);
            job.folder.reset();
            if (found)
                start = found.value();
            else
                irigProblem_ = found.error();
        }
        // A recording's start stays a sample count, to the sample; a camera's becomes a label. A
        // clip whose channel holds no IRIG keeps the start it has, and says so.
        const auto label = start ? irigStartText(*start, rate) : std::nullopt;
        if (label && current_.isWav() && current_.samrate.value_or(0) > 0)
            current_.tc = StartTime::ofSamples(std::llround(irigTimeOfDay(*start) * *current_.samrate), *current_.samrate);
        else if (label)
            current_.tc = StartTime::ofLabel(*label, rate);
        if (label) {
            current_.tcsource = StartSource::Irig;
        } else if (irigProblem_.isEmpty()) {
            const QString kept = irigKeptNote(irigChannel(current_.numchan, settings_.patchlist) + 1, current_.hasStart());
            current_.notes << kept;
            result_.irigMisses << current_.fullpath + QStringLiteral(": ") + kept;
        }
        irigTaken_ = true;
    }
    if (settings_.huntltc && !ltcTaken_) {
        if (audioStreams(current_) == 0) {
            result_.ltcMisses << QStringLiteral("%1: no audio").arg(current_.fullpath);
            ltcTaken_ = true;
        } else {
            if (!extractionPool_->has(ltcKey(current_)))
                return false;
            startDecoding(ltcKey(current_), next_);
            return false;
        }
    }
    append(current_);
    ++next_;
    irigTaken_ = ltcTaken_ = false;
    return true;
}

void ScanRun::startDecoding(const QString& key, int clipIndex)
{
    decoding_ = true;
    const ProcessResult run = extractionPool_->take(key);
    std::shared_ptr<LtcExtraction> job = std::move(extractions_->ltc[size_t(clipIndex)]);
    const quint64 generation = generation_;
    // A minute of audio a channel is decoded off the event loop's thread; the finding comes back
    // as a queued call on this object, which a cancelled scan ignores. The destructor waits for
    // the decoders, and Qt drops calls queued for an object that is gone.
    decoders_.start([this, run, job, generation] {
        const LtcFinding found = readLtcExtraction(run, *job);
        QMetaObject::invokeMethod(
            this, [this, found, generation] { decoded(generation, found); }, Qt::QueuedConnection);
    });
}

void ScanRun::decoded(quint64 generation, const LtcFinding& found)
{
    if (!running_ || generation != generation_)
        return;
    decoding_ = false;
    if (!found.problem.isEmpty())
        ltcProblem_ = found.problem;
    else
        takeLtc(current_, found, settings_.listRate, &result_.ltcMisses);
    ltcTaken_ = true;
    step_.start();
}

void ScanRun::append(const ClipItem& clip)
{
    result_.clips.append(clip);
    Q_EMIT clipAppended(result_.clips.last(), result_.clips.size() - 1);
    fileDone();
}

void ScanRun::fileDone()
{
    ++done_;
    Q_EMIT progress(done_, paths_.size());
}

void ScanRun::finish()
{
    if (!paths_.isEmpty()) {
        // A search that could not run is no clip without IRIG or LTC: say so once.
        if (!irigProblem_.isEmpty())
            result_.failures << QStringLiteral("IRIG search: ") + irigProblem_;
        if (!ltcProblem_.isEmpty())
            result_.failures << QStringLiteral("LTC search: ") + ltcProblem_;
        orderClips(result_.clips);
        checkspanned(result_.clips);
        result_.outcome = RunOutcome::finished();
        Q_EMIT info(QStringLiteral("Files are loaded"));
        // Clips without a rate of their own are listed all the same, and named once.
        if (settings_.listRate.isSameAsSource()) {
            const QStringList rateless = tableRows(result_.clips, settings_.listRate).rateless;
            if (!rateless.isEmpty())
                result_.warnings << ratelessWarning(kNoRateInClip, rateless);
        }
    }
    if (!paths_.isEmpty()) {
        // The files left out are named after the list, then the clips LTC gave no start.
        if (!result_.failures.isEmpty())
            result_.warnings << failureMessage(result_.failures);
        if (!result_.irigMisses.isEmpty())
            result_.warnings << irigMissMessage(result_.irigMisses);
        if (!result_.ltcMisses.isEmpty())
            result_.warnings << ltcMissMessage(result_.ltcMisses);
    }
    release();
    Q_EMIT finished(result_);
}
