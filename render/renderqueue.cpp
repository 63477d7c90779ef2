/*
 * Walks its own copy of the clips, one process for each startNext call, and turns that process's
 * output and end into signals. Output chunks are split into lines, and the last one that is
 * neither blank nor progress is kept as the reason, should the clip fail. A command that cannot be
 * built is reported through the same signal as a failed process; a folder that cannot be made is
 * told by the return value instead.
 */
#include "render/renderqueue.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

RenderQueue::RenderQueue(QObject* parent) : QObject(parent)
{
    connect(&process_, &AsyncProcess::output, this, &RenderQueue::takeOutput);
    connect(&process_, &AsyncProcess::finished, this, &RenderQueue::processEnded);
}

void RenderQueue::load(const QVector<ClipItem>& clips)
{
    clips_ = clips;
    next_ = 0;
    current_ = -1;
}

RenderQueue::Start RenderQueue::startNext(const QString& ffmpeg, const Builder& build)
{
    // The index is used unchecked, so the caller must have seen hasNext() return true.
    current_ = next_++;
    ClipItem& clip = clips_[current_];
    // Set on the queue's copy before the outcome is known, so the clip in the signals carries it
    // even when it fails.
    clip.render_done = true;
    ffmpeg_ = ffmpeg;
    log(ffmpeg);
    log(QStringLiteral("\ninput: ") + clip.fullpath);

    const auto cmd = build(clip);
    if (!cmd) {
        failLater(cmd.error());
        return Start::Started;
    }
    for (const QString& text : cmd->logBeforeFolder)
        log(text);
    if (!QFileInfo(cmd->outputFolder).isDir()) {
        if (!QDir().mkpath(cmd->outputFolder)) {
            say(QStringLiteral("mkdir outfolder failed"));
            log(QStringLiteral("Create outfolder failed: ") + cmd->outputFolder);
            failedFolder_ = cmd->outputFolder;
            return Start::FolderFailed;
        }
        say(QStringLiteral("succes"));
    }
    for (const QString& text : cmd->logAfterFolder)
        log(text);

    // This joined text is only for the log and the signal. The process gets the argument list,
    // where a path with spaces stays one argument.
    QString commandText = ffmpeg + QLatin1Char(' ');
    for (const QString& arg : cmd->args)
        commandText += arg + QLatin1Char(' ');
    log(QStringLiteral("fullCMD: ") + commandText);
    Q_EMIT started(clip, commandText);

    lines_ = LineSplitter();
    lastError_.clear();
    ProcessOptions options;
    options.mergeChannels = true;
    options.timeoutMs = 0; // a render takes as long as its clip
    process_.start(ffmpeg, cmd->args, options);
    return Start::Started;
}

void RenderQueue::failLater(const QString& why)
{
    // Reported from the event loop, as a finished process would be, so the caller's start
    // returns before the next clip begins.
    const ClipItem clip = clips_[current_];
    // The clip is captured by value, as current_ may have moved on when the timer fires. With this
    // as the context, the call is dropped if the queue is destroyed first.
    QTimer::singleShot(0, this, [this, clip, why] { Q_EMIT clipFinished(clip, false, why); });
}

void RenderQueue::takeLine(const QString& text)
{
    if (!isProgressLine(text) && !text.trimmed().isEmpty())
        lastError_ = text.trimmed();
    Q_EMIT line(text);
}

void RenderQueue::takeOutput(const QString& chunk)
{
    log(chunk + QLatin1Char('\n'));
    for (const QString& text : lines_.push(chunk))
        takeLine(text);
}

void RenderQueue::processEnded(const ProcessResult& result)
{
    // A last line without a line end is still in the splitter; it must be taken before the reason
    // is chosen, as it may be the error itself.
    if (!lines_.rest().isEmpty())
        takeLine(lines_.rest());
    lines_ = LineSplitter();
    if (result.status == ProcessResult::Status::FailedToStart) {
        log(QStringLiteral("Exitcode: -1 exitstatus 1"));
        Q_EMIT clipFinished(clips_[current_], false, QStringLiteral("FFmpeg could not be started (%1)").arg(ffmpeg_));
        return;
    }
    const bool normal = result.status == ProcessResult::Status::Finished;
    log(QStringLiteral("Exitcode: %1 exitstatus %2").arg(result.exitCode).arg(normal ? 0 : 1));
    const bool ok = result.succeeded();
    // A crash outranks what FFmpeg printed; the exit code is named only when no usable line came.
    QString why = lastError_;
    if (!ok && !normal)
        why = QStringLiteral("FFmpeg crashed");
    else if (!ok && why.isEmpty())
        why = QStringLiteral("FFmpeg ended with exit code %1").arg(result.exitCode);
    Q_EMIT clipFinished(clips_[current_], ok, ok ? QString() : why);
}
