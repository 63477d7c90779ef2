#include "render/cliprender.h"

#include "base/partialfiles.h"
#include "render/outputcheck.h"

#include "base/filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

ClipRender::ClipRender(QObject* parent) : QObject(parent), stallTimer_(new QTimer(this))
{
    stallTimer_->setSingleShot(true);
    // The flag is set before the kill so that processEnded can tell a stall from a crash.
    connect(stallTimer_, &QTimer::timeout, this, [this] {
        stalled_ = true;
        process_.kill();
    });
    connect(&process_, &AsyncProcess::output, this, &ClipRender::takeOutput);
    connect(&process_, &AsyncProcess::finished, this, &ClipRender::processEnded);
}

ClipRender::~ClipRender()
{
    // Disconnecting first keeps processEnded from running and emitting during destruction. The
    // partial file is therefore removed here, once the process has let go of it.
    if (process_.running()) {
        process_.disconnect(this);
        process_.killAndWait();
        QFile::remove(partialPath_);
    }
}

void ClipRender::stop()
{
    if (!process_.running())
        return;
    // Must be set before the kill: processEnded reads it to report a stop, not a failure, and to
    // remove the partial file.
    stopping_ = true;
    process_.killAndWait();
}

ClipRender::Start ClipRender::start(const ClipItem& toRender, const QString& ffmpeg, const Builder& build)
{
    busy_ = true;
    clip_ = toRender;
    clip_.renderState = RenderState::Done;
    const ClipItem& clip = clip_;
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
            log(QStringLiteral("Create outfolder failed: ") + cmd->outputFolder);
            failedFolder_ = cmd->outputFolder;
            busy_ = false;
            return Start::FolderFailed;
        }
    }
    for (const QString& text : cmd->logAfterFolder)
        log(text);

    QString commandText = ffmpeg + QLatin1Char(' ');
    for (const QString& arg : cmd->args)
        commandText += arg + QLatin1Char(' ');
    log(QStringLiteral("fullCMD: ") + commandText);
    Q_EMIT started(clip, commandText);

    lines_ = LineSplitter();
    lastError_.clear();
    stopping_ = false;
    stalled_ = false;
    outputPath_ = cmd->outputPath;
    partialPath_ = partialOutputPath(cmd->outputPath);
    command_ = cmd.value();
    phase_ = Phase::Rendering;
    ProcessOptions options;
    options.mergeChannels = true;
    options.timeoutMs = 0; // a render takes as long as its clip; the stall timer guards it
    stallTimer_->start(stallLimitMs);
    process_.start(ffmpeg, cmd->argsWritingTo(partialPath_), options);
    return Start::Started;
}

void ClipRender::failLater(const QString& why)
{
    // Reported from the event loop, as a finished process would be, so the caller's start
    // returns before the next clip begins.
    const ClipItem clip = clip_;
    // The clip is captured by value because clip_ may have changed by then; with this as context,
    // the call is dropped if the object is gone.
    QTimer::singleShot(0, this, [this, clip, why] { finishClip(clip, false, why); });
}

void ClipRender::takeLine(const QString& text)
{
    // Keeps the latest line that isn't progress, to serve as the reason if FFmpeg exits with an
    // error code.
    if (!isProgressLine(text) && !text.trimmed().isEmpty())
        lastError_ = text.trimmed();
    Q_EMIT line(text);
}

void ClipRender::takeOutput(const QString& chunk)
{
    stallTimer_->start(stallLimitMs);
    if (phase_ != Phase::Rendering) {
        output_ += chunk;
        return;
    }
    log(chunk + QLatin1Char('\n'));
    for (const QString& text : lines_.push(chunk))
        takeLine(text);
}

void ClipRender::processEnded(const ProcessResult& result)
{
    stallTimer_->stop();
    if (!lines_.rest().isEmpty())
        takeLine(lines_.rest());
    lines_ = LineSplitter();
    // A copy: whoever hears of the end may load or change the queue.
    const ClipItem clip = clip_;
    if (phase_ == Phase::Measuring && !stopping_)
        return measured(result);
    if (phase_ == Phase::LookingForSound && !stopping_)
        return soundLookedFor(result);
    if (result.status == ProcessResult::Status::FailedToStart) {
        log(QStringLiteral("Exitcode: -1 exitstatus 1"));
        finishClip(clip, false, QStringLiteral("FFmpeg could not be started (%1)").arg(ffmpeg_));
        return;
    }
    const bool normal = result.status == ProcessResult::Status::Finished;
    log(QStringLiteral("Exitcode: %1 exitstatus %2").arg(result.exitCode).arg(normal ? 0 : 1));
    if (stopping_) {
        phase_ = Phase::Rendering;
        QFile::remove(partialPath_);
        log(QStringLiteral("stopped: ") + clip.fullpath + QStringLiteral(", partial output removed"));
        busy_ = false;
        Q_EMIT clipStopped(clip);
        return;
    }
    QString why;
    if (stalled_)
        why = QStringLiteral("FFmpeg printed no progress for %1 seconds and was ended").arg(stallLimitMs / 1000);
    else if (!normal)
        why = QStringLiteral("FFmpeg crashed");
    else if (result.exitCode != 0)
        // FFmpeg names the partial file; the user knows the output by its own name.
        why = lastError_.isEmpty() ? QStringLiteral("FFmpeg ended with exit code %1").arg(result.exitCode)
                                   : QString(lastError_).replace(partialPath_, outputPath_);
    if (!why.isEmpty()) {
        QFile::remove(partialPath_);
        return finishClip(clip, false, why);
    }
    ProcessOptions options;
    options.mergeChannels = true;
    options.timeoutMs = 0;
    phase_ = Phase::Measuring;
    startMeasure(options, soundMeasureArguments(partialPath_));
}

void ClipRender::startMeasure(ProcessOptions options, const QStringList& arguments)
{
    output_.clear();
    stallTimer_->start(stallLimitMs);
    process_.start(ffmpeg_, arguments, options);
}

void ClipRender::measured(const ProcessResult& result)
{
    const ClipItem clip = clip_;
    const auto measure = result.succeeded() ? readSoundMeasure(output_) : std::nullopt;
    QString why;
    if (!measure)
        why = QStringLiteral("the file made has no sound that can be decoded");
    else if (const auto shortBy = shortOutputReason(measure->seconds, command_.expectedSeconds, command_.frameSeconds))
        why = *shortBy;
    log(QStringLiteral("measured: %1 s of %2 s").arg(measure ? measure->seconds : 0).arg(command_.expectedSeconds));
    if (!why.isEmpty()) {
        phase_ = Phase::Rendering;
        QFile::remove(partialPath_);
        return finishClip(clip, false, why);
    }
    if (!measure->silent())
        return placeOutput(QString());
    silence_ = command_.channelsUsed;
    if (command_.soundFile.isEmpty())
        return placeOutput(silence_);
    // Where its sound was instead: the recording's channels over the part the clip heard.
    ProcessOptions options;
    options.mergeChannels = true;
    options.timeoutMs = 0;
    phase_ = Phase::LookingForSound;
    startMeasure(options, channelPeakArguments(command_.soundFile, command_.soundFromSeconds, command_.expectedSeconds));
}

void ClipRender::soundLookedFor(const ProcessResult& result)
{
    const QString where = result.succeeded() ? channelsWithSound(readChannelPeaks(output_)) : QString();
    placeOutput(where.isEmpty() ? silence_ : silence_ + QStringLiteral("; their sound is on ") + where);
}

void ClipRender::placeOutput(const QString& silence)
{
    phase_ = Phase::Rendering;
    const ClipItem clip = clip_;
    if (const auto placed = replaceFile(partialPath_, outputPath_); !placed) {
        QFile::remove(partialPath_);
        return finishClip(clip, false, QStringLiteral("the finished file could not be put in place: ") + placed.error());
    }
    finishClip(clip, true, QString(), silence);
}

void ClipRender::finishClip(const ClipItem& clip, bool ok, const QString& why, const QString& silence)
{
    busy_ = false;
    if (!ok)
        log(QStringLiteral("failed: ") + clip.fullpath + QStringLiteral(": ") + why);
    Q_EMIT clipFinished(clip, ok, why, silence);
}
