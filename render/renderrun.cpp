#include "render/renderrun.h"

#include "irig/irigplan.h"
#include "render/channelpatch.h"
#include "render/progress.h"
#include "render/renderchecks.h"

#include <QTimer>

#include <algorithm>

const char* const kFolderFailed = "Creating output folder failed!";

QString RenderSummary::statusText() const
{
    return failures.isEmpty() ? QStringLiteral("all done") : QStringLiteral("all done, %1 failed").arg(failures.size());
}

std::optional<QString> RenderSummary::failureReport() const
{
    if (failures.isEmpty())
        return std::nullopt;
    return QStringLiteral("These clips failed to render:\n\n") + failures.join(QLatin1Char('\n'));
}

QString RenderSummary::stoppedText() const
{
    return QStringLiteral("stopped, %1 of %2 clips rendered").arg(rendered).arg(total);
}

RenderRun::RenderRun(QObject* parent) : QObject(parent)
{
    queue_.log = [this](const QString& text) { log(text); };
    queue_.say = [this](const QString& text) { say(text); };
    connect(&queue_, &RenderQueue::started, this, &RenderRun::clipStarted);
    connect(&queue_, &RenderQueue::line, this, &RenderRun::takeLine);
    connect(&queue_, &RenderQueue::clipFinished, this, &RenderRun::clipEnded);
    connect(&queue_, &RenderQueue::clipStopped, this, [this](const ClipItem& clip) {
        Q_EMIT clipFinished(clip, ClipOutcome::Stopped, QString());
        finishStopped();
    });
}

std::optional<RunRefusal> RenderRun::checkClips(const QVector<ClipItem>& todolist, const RenderSettings& settings, bool huntirig,
                                                const QString& fontPath, const std::function<void(const QString&)>& notice)
{
    using Reason = RunRefusal::Reason;
    if (huntirig && !irigCarriesRate(settings.colorsystem))
        return RunRefusal{Reason::IrigRate, QString::fromLatin1(kIrigRateRefused)};
    if (const auto shortfall = patchShortfall(todolist, settings.patchlist))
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

void RenderRun::start(const QVector<ClipItem>& todolist, SettingsSource settings, const QString& fontPath)
{
    if (running_)
        return;
    settings_ = std::move(settings);
    fontPath_ = fontPath;
    remaining_ = todolist;
    const QVector<ClipItem> run = runClips(todolist);
    summary_ = RenderSummary();
    summary_.total = run.size();
    queue_.load(run);
    running_ = true;
    if (!queue_.hasNext()) {
        // Nothing to render: the end still comes from the event loop, as after a clip.
        QTimer::singleShot(0, this, &RenderRun::finish);
        return;
    }
    startNext();
}

void RenderRun::startNext()
{
    const RenderSettings settings = settings_();
    const auto build = [this, &settings](const ClipItem& clip) { return buildRenderCommand(clip, settings, fontPath_); };
    if (queue_.startNext(settings.ffmpeg, build) == RenderQueue::Start::FolderFailed) {
        summary_.failedFolder = queue_.failedFolder();
        queue_.load({});
        running_ = false;
        Q_EMIT runFinished(summary_);
    }
}

void RenderRun::takeLine(const QString& line)
{
    Q_EMIT outputLine(line);
    const auto seconds = progressSeconds(line);
    if (!seconds)
        return;
    const ClipItem& clip = queue_.current();
    const double length = settings_().testmodus ? qMin(15.0, clip.lengthSeconds) : clip.lengthSeconds;
    const double fraction = length > 0 ? qBound(0.0, *seconds / length, 1.0) : 0.0;
    Q_EMIT progress(clip, *seconds, fraction);
}

void RenderRun::stop(const QString& why)
{
    if (!running_)
        return;
    log(QStringLiteral("Run stopped: ") + why);
    if (queue_.running())
        queue_.stop(); // the clip's end comes back through clipStopped, which ends the run
    else
        finishStopped();
}

void RenderRun::withdraw(const QStringList& fullpaths)
{
    if (!running_)
        return;
    summary_.total -= queue_.withdraw(fullpaths);
    remaining_.erase(std::remove_if(remaining_.begin(), remaining_.end(),
                                    [&](const ClipItem& c) { return fullpaths.contains(c.fullpath); }),
                     remaining_.end());
}

void RenderRun::clipEnded(const ClipItem& clip, bool ok, const QString& why)
{
    // A failure reported after a stop (one that could not even start) ends nothing more.
    if (!running_)
        return;
    if (ok)
        ++summary_.rendered;
    else
        summary_.failures << clip.fn + QStringLiteral(": ") + why;
    // The rendered clip leaves the list, its hidden group members with it.
    QStringList gone = {clip.fullpath};
    for (const ClipItem& child : clip.children)
        gone << child.fullpath;
    remaining_.erase(
        std::remove_if(remaining_.begin(), remaining_.end(), [&](const ClipItem& c) { return gone.contains(c.fullpath); }),
        remaining_.end());
    Q_EMIT clipFinished(clip, ok ? ClipOutcome::Rendered : ClipOutcome::Failed, why);
    if (queue_.hasNext())
        startNext();
    else
        finish();
}

void RenderRun::finishStopped()
{
    queue_.stop();
    summary_.stopped = true;
    for (const ClipItem& clip : runClips(remaining_))
        summary_.notRendered << clip.fn;
    running_ = false;
    Q_EMIT runFinished(summary_);
}

void RenderRun::finish()
{
    if (!running_)
        return;
    remaining_.clear();
    running_ = false;
    Q_EMIT runFinished(summary_);
}
