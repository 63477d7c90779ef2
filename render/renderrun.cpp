#include "render/renderrun.h"

#include "base/partialfiles.h"
#include "irig/irigplan.h"
#include "render/channelpatch.h"
#include "render/outputownership.h"
#include "render/progress.h"
#include "render/renderchecks.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

const char* const kFolderFailed = "Creating output folder failed!";

QString RenderSummary::statusText() const
{
    QString text = QStringLiteral("all done");
    if (!failures.isEmpty())
        text += QStringLiteral(", %1 failed").arg(failures.size());
    if (!skipped.isEmpty())
        text += QStringLiteral(", %1 skipped").arg(skipped.size());
    return text;
}

std::optional<QString> RenderSummary::failureReport() const
{
    if (failures.isEmpty())
        return std::nullopt;
    return QStringLiteral("These clips failed to render:\n\n") + failures.join(QLatin1Char('\n'));
}

std::optional<QString> RenderSummary::uncoveredReport() const
{
    if (uncovered.isEmpty())
        return std::nullopt;
    return QStringLiteral("These clips were rendered with silence where their recording has no sound:\n\n")
        + uncovered.join(QLatin1Char('\n'));
}

std::optional<QString> RenderSummary::silenceReport() const
{
    if (silent.isEmpty())
        return std::nullopt;
    return QStringLiteral("These clips rendered silence from the ticked channels:\n\n") + silent.join(QLatin1Char('\n'));
}

std::optional<QString> RenderSummary::availableReport() const
{
    if (fromAvailable.isEmpty())
        return std::nullopt;
    return QStringLiteral("These clips were rendered from the channels they have:\n\n") + fromAvailable.join(QLatin1Char('\n'));
}

QString RenderSummary::stoppedText() const { return QStringLiteral("stopped, %1 of %2 clips rendered").arg(rendered).arg(total); }

namespace {

// Takes the clips of these paths off a list; how many went.
int dropClips(QVector<ClipItem>& clips, const QStringList& fullpaths)
{
    const auto kept
        = std::remove_if(clips.begin(), clips.end(), [&](const ClipItem& c) { return fullpaths.contains(c.fullpath); });
    // Counted before the erase, which invalidates both iterators. With five clips and two matches,
    // the kept ones fill the first three places in their old order and the count is 2.
    const int dropped = int(clips.end() - kept);
    clips.erase(kept, clips.end());
    return dropped;
}

// Sorts report lines ("name: why", "name, why") by where their clip's name stands in `names`.
void inListOrder(QStringList& lines, const QStringList& names)
{
    const auto place = [&](const QString& line) {
        int best = int(names.size());
        int longest = -1;
        for (int i = 0; i < names.size(); ++i) {
            if (line.startsWith(names[i]) && names[i].size() > longest) {
                best = i;
                longest = int(names[i].size());
            }
        }
        return best;
    };
    std::stable_sort(lines.begin(), lines.end(), [&](const QString& a, const QString& b) { return place(a) < place(b); });
}

} // namespace

RenderRun::RenderRun(QObject* parent) : QObject(parent) {}

std::optional<RunRefusal> RenderRun::checkClips(const QVector<ClipItem>& todolist, const RenderSettings& settings, bool huntirig,
                                                const QString& fontPath, const std::function<void(const QString&)>& notice)
{
    using Reason = RunRefusal::Reason;
    if (huntirig && !settings.listRate.irigCarries())
        return RunRefusal{Reason::IrigRate, QString::fromLatin1(kIrigRateRefused)};
    if (const auto shortfall = patchShortfall(soundSources(todolist, settings), settings.patchlist);
        shortfall && settings.shortChannels == RenderSettings::ShortChannels::Refuse)
        return RunRefusal{Reason::PatchShortfall, *shortfall};
    if (settings.testmodus)
        notice(QString::fromLatin1(kTestModeNotice));
    if (todolist.isEmpty())
        return RunRefusal{Reason::NoClips, QString::fromLatin1(kNoClipsLoaded)};
    if (const auto refusal = renderRefusal(runClips(todolist), settings, fontPath))
        return RunRefusal{Reason::Unrenderable, *refusal};
    return std::nullopt;
}

std::optional<RunRefusal> RenderRun::checkOutputs(const QVector<ClipItem>& todolist, const RenderSettings& settings)
{
    if (const auto onSource = outputsOnSources(runClips(todolist), settings))
        return RunRefusal{RunRefusal::Reason::OutputOnSource, *onSource};
    if (const auto clashes = outputClashes(runClips(todolist), settings))
        return RunRefusal{RunRefusal::Reason::OutputClash, *clashes};
    return std::nullopt;
}

void RenderRun::start(const QVector<ClipItem>& todolist, const RenderSettings& settings, const QString& fontPath, int jobs)
{
    if (running_)
        return;
    settings_ = settings;
    fontPath_ = fontPath;
    pending_ = runClips(todolist);
    order_.clear();
    for (const ClipItem& clip : pending_)
        order_ << clip.fn;
    summary_ = RenderSummary();
    summary_.total = pending_.size();
    cleanedFolders_.clear();
    running_ = true;
    stopping_ = false;
    held_ = false;
    workers_.clear();
    for (int i = 0; i < qMax(1, jobs); ++i) {
        auto worker = std::make_unique<ClipRender>();
        ClipRender* w = worker.get();
        w->log = [this](const QString& text) { log(text); };
        connect(w, &ClipRender::started, this, &RenderRun::clipStarted);
        connect(w, &ClipRender::line, this, [this, w](const QString& line) { takeLine(w, line); });
        connect(w, &ClipRender::clipFinished, this,
                [this, w](const ClipItem& clip, bool ok, const QString& why, const QString& silence) {
                    clipEnded(clip, ok, why, silence);
                    if (running_ && !stopping_ && !held_ && !summary_.outcome.isFailed() && !pending_.isEmpty())
                        startNext(w);
                    endIfIdle();
                });
        connect(w, &ClipRender::clipStopped, this,
                [this](const ClipItem& clip) { Q_EMIT clipFinished(clip, RenderState::Stopped, QString()); });
        workers_.push_back(std::move(worker));
    }
    if (pending_.isEmpty()) {
        // Nothing to render: the end still comes from the event loop, as after a clip.
        QTimer::singleShot(0, this, &RenderRun::endIfIdle);
        return;
    }
    startIdleWorkers();
}

QVector<ClipItem> RenderRun::renderingNow() const
{
    QVector<ClipItem> clips;
    for (const auto& worker : workers_) {
        if (worker->busy())
            clips << worker->current();
    }
    return clips;
}

void RenderRun::startNext(ClipRender* worker)
{
    ClipItem clip = pending_.takeFirst();
    // Clips left out before they start end here, and the worker takes the next one.
    while (const auto out = leftOut(clip)) {
        (out->first == RenderState::Skipped ? summary_.skipped : summary_.failures)
            << clip.fn + QStringLiteral(": ") + out->second;
        Q_EMIT clipFinished(clip, out->first, out->second);
        Q_EMIT progress(summary_.rendered + int(summary_.failures.size() + summary_.skipped.size()), summary_.total);
        if (pending_.isEmpty())
            return;
        clip = pending_.takeFirst();
    }
    // What an earlier run that was killed left in this folder goes before anything is written.
    const QString folder = QFileInfo(slashPath(settings_.platform, outputPathFor(clip, settings_))).path();
    if (!cleanedFolders_.contains(folder)) {
        cleanedFolders_.insert(folder);
        for (const QString& name : removeStalePartials(folder))
            log(QStringLiteral("removed a partial file an earlier run left: ") + name);
    }
    const auto build = [this](const ClipItem& c) -> Result<RenderCommand> {
        auto cmd = buildRenderCommand(c, settings_, fontPath_);
        if (cmd && settings_.keepOutputs.contains(cmd->outputPath))
            return Failure{FailureKind::Refused,
                           QStringLiteral("%1 %2").arg(cmd->outputPath, QLatin1String(kNotMadeByTollamere))};
        return cmd;
    };
    if (worker->start(clip, settings_.ffmpeg, build) == ClipRender::Start::FolderFailed) {
        // Nothing more starts; the clips not yet rendered stay on the list.
        summary_.failedFolder = worker->failedFolder();
        summary_.outcome = RunOutcome::failed(QString::fromLatin1(kFolderFailed));
        pending_.clear();
    }
}

std::optional<std::pair<RenderState, QString>> RenderRun::leftOut(const ClipItem& clip) const
{
    using Short = RenderSettings::ShortChannels;
    // An empty clip would "render" into an empty file; one without sound has none to give.
    if (!(clip.lengthSeconds > 0))
        return std::make_pair(RenderState::Failed, QStringLiteral("its length is 0, there is nothing to render"));
    if (patchableInputs(soundSources({clip}, settings_).first()) == 0)
        return std::make_pair(RenderState::Failed, QStringLiteral("it has no audio channels"));
    if (settings_.skipKeptOutputs && settings_.keepOutputs.contains(outputPathFor(clip, settings_)))
        return std::make_pair(
            RenderState::Skipped,
            QStringLiteral("%1 %2, and was kept").arg(outputPathFor(clip, settings_), QLatin1String(kNotMadeByTollamere)));
    const ClipItem source = soundSources({clip}, settings_).first();
    if ((settings_.shortChannels == Short::Fail || settings_.shortChannels == Short::LeaveOut)
        && lacksPatch(source, settings_.patchlist)) {
        const int has = patchableInputs(source);
        const QString why = QStringLiteral("it has %1 audio %2, and channel %3 is ticked")
                                .arg(has)
                                .arg(has == 1 ? QStringLiteral("channel") : QStringLiteral("channels"))
                                .arg(settings_.patchlist.lastIndexOf(true) + 1);
        return std::make_pair(settings_.shortChannels == Short::LeaveOut ? RenderState::Skipped : RenderState::Failed, why);
    }
    return std::nullopt;
}

void RenderRun::takeLine(ClipRender* worker, const QString& line)
{
    const ClipItem& clip = worker->current();
    Q_EMIT outputLine(clip, line);
    const auto seconds = progressSeconds(line);
    if (!seconds)
        return;
    // In test mode, 3 seconds done of a 60 second clip is 3 / 15 = 0.2, otherwise 0.05; a 10
    // second clip counts as 10 in both. A length of 0 reports 0 instead of dividing by it.
    const double length = settings_.testmodus ? qMin(15.0, clip.lengthSeconds) : clip.lengthSeconds;
    const double fraction = length > 0 ? qBound(0.0, *seconds / length, 1.0) : 0.0;
    Q_EMIT clipProgress(clip, *seconds, fraction);
}

void RenderRun::cancel(const QString& why)
{
    if (!running_)
        return;
    log(QStringLiteral("Run stopped: ") + why);
    stopping_ = true;
    for (const ClipItem& clip : renderingNow() + pending_)
        summary_.notRendered << clip.fn;
    pending_.clear();
    // Each running clip's end comes back through clipStopped before cancel() returns.
    for (const auto& worker : workers_)
        worker->stop();
    finishStopped(why);
}

void RenderRun::withdraw(const QStringList& fullpaths)
{
    if (!running_)
        return;
    // Only waiting clips are taken off, and the total shrinks with them so that progress can still
    // reach it: 10 clips less 2 withdrawn end at 8 of 8. The run is not ended here even if nothing
    // is left.
    summary_.total -= dropClips(pending_, fullpaths);
}

void RenderRun::hold(bool held)
{
    held_ = held;
    // Holding needs no further step, as the flag is read when a clip ends. Releasing has to start
    // the workers itself, because those that went idle meanwhile get no more signals.
    if (held_ || !running_ || stopping_)
        return;
    startIdleWorkers();
}

void RenderRun::startIdleWorkers()
{
    for (const auto& worker : workers_) {
        if (pending_.isEmpty() || summary_.outcome.isFailed())
            break;
        if (!worker->busy())
            startNext(worker.get());
    }
    endIfIdle();
}

void RenderRun::clipEnded(const ClipItem& clip, bool ok, const QString& why, const QString& silence)
{
    // A failure reported after a stop (one that could not even start) ends nothing more.
    if (!running_ || stopping_)
        return;
    if (ok) {
        ++summary_.rendered;
        if (const auto gap = pairedSoundGap(clip, settings_))
            summary_.uncovered << clip.fn + QStringLiteral(": ") + *gap;
        const ClipItem source = soundSources({clip}, settings_).first();
        if (settings_.shortChannels == RenderSettings::ShortChannels::Available && lacksPatch(source, settings_.patchlist))
            summary_.fromAvailable << clip.fn + QStringLiteral(": ") + patchName(availablePatch(source, settings_.patchlist));
        if (!silence.isEmpty())
            summary_.silent << clip.fn + QStringLiteral(", ") + silence;
    } else {
        summary_.failures << clip.fn + QStringLiteral(": ") + why;
    }
    Q_EMIT clipFinished(clip, ok ? RenderState::Done : RenderState::Failed, why);
    Q_EMIT progress(summary_.rendered + int(summary_.failures.size() + summary_.skipped.size()), summary_.total);
}

void RenderRun::endIfIdle()
{
    if (!running_ || stopping_)
        return;
    for (const auto& worker : workers_) {
        if (worker->busy())
            return;
    }
    if (!pending_.isEmpty())
        return;
    running_ = false;
    // Clips rendered several at once end in any order; the reports name them in the list's.
    for (QStringList* report :
         {&summary_.failures, &summary_.uncovered, &summary_.skipped, &summary_.fromAvailable, &summary_.silent})
        inListOrder(*report, order_);
    Q_EMIT finished(summary_);
}

void RenderRun::finishStopped(const QString& why)
{
    summary_.outcome = RunOutcome::cancelled(why);
    running_ = false;
    Q_EMIT finished(summary_);
}
