#include "render/renderqueue.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCodec>
#include <QTimer>

RenderQueue::RenderQueue(QObject* parent) : QObject(parent) {}

RenderQueue::~RenderQueue()
{
    if (process_) {
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(5000);
    }
}

void RenderQueue::load(const QVector<ClipItem>& clips)
{
    clips_ = clips;
    next_ = 0;
    current_ = -1;
}

RenderQueue::Start RenderQueue::startNext(const QString& ffmpeg, const Builder& build)
{
    current_ = next_++;
    ClipItem& clip = clips_[current_];
    clip.render_done = true;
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

    QString commandText = ffmpeg + QLatin1Char(' ');
    for (const QString& arg : cmd->args)
        commandText += arg + QLatin1Char(' ');
    log(QStringLiteral("fullCMD: ") + commandText);
    Q_EMIT started(clip, commandText);

    decoder_.reset(QTextCodec::codecForName("UTF-8")->makeDecoder());
    lines_ = LineSplitter();
    lastError_.clear();
    auto* process = new QProcess(this);
    process_ = process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyReadStandardOutput, this, &RenderQueue::readOutput);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &RenderQueue::processEnded);
    connect(process, &QProcess::errorOccurred, this, [this, process, ffmpeg](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || process != process_)
            return;
        process_ = nullptr;
        process->deleteLater();
        log(QStringLiteral("Exitcode: -1 exitstatus 1"));
        failLater(QStringLiteral("FFmpeg could not be started (%1)").arg(ffmpeg));
    });
    process->start(ffmpeg, cmd->args, QIODevice::ReadOnly);
    return Start::Started;
}

void RenderQueue::failLater(const QString& why)
{
    // Reported from the event loop, as a finished process would be, so the caller's start
    // returns before the next clip begins.
    const ClipItem clip = clips_[current_];
    QTimer::singleShot(0, this, [this, clip, why] { Q_EMIT clipFinished(clip, false, why); });
}

void RenderQueue::takeLine(const QString& text)
{
    if (!isProgressLine(text) && !text.trimmed().isEmpty())
        lastError_ = text.trimmed();
    Q_EMIT line(text);
}

void RenderQueue::readOutput()
{
    if (!process_)
        return;
    const QString chunk = decoder_->toUnicode(process_->readAllStandardOutput());
    if (chunk.isEmpty())
        return;
    log(chunk + QLatin1Char('\n'));
    Q_EMIT output(chunk);
    for (const QString& text : lines_.push(chunk))
        takeLine(text);
}

void RenderQueue::processEnded(int exitCode, QProcess::ExitStatus status)
{
    QProcess* process = process_;
    if (!process)
        return;
    readOutput();
    if (!lines_.rest().isEmpty())
        takeLine(lines_.rest());
    process_ = nullptr;
    process->deleteLater();
    log(QStringLiteral("Exitcode: %1 exitstatus %2").arg(exitCode).arg(status == QProcess::NormalExit ? 0 : 1));
    const bool ok = status == QProcess::NormalExit && exitCode == 0;
    QString why = lastError_;
    if (!ok && status != QProcess::NormalExit)
        why = QStringLiteral("FFmpeg crashed");
    else if (!ok && why.isEmpty())
        why = QStringLiteral("FFmpeg ended with exit code %1").arg(exitCode);
    Q_EMIT clipFinished(clips_[current_], ok, ok ? QString() : why);
}
