/*
 * Runs one process at a time and tells its story through signals. start resets the state of the
 * previous run and connects the process; readOutput decodes what arrives, and ended builds the
 * result. process_ marks the current run: it is cleared before finished is emitted, so a slot can
 * call start again at once.
 */
#include "base/asyncprocess.h"

#include "base/childprocess.h"

#include <QTextCodec>
#include <QTimer>

AsyncProcess::AsyncProcess(QObject* parent) : QObject(parent) {}

AsyncProcess::~AsyncProcess()
{
    if (process_) {
        // Disconnected first, because the kill and the wait would otherwise call back into an
        // object being destroyed.
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(5000);
    }
}

void AsyncProcess::start(const QString& program, const QStringList& arguments, const ProcessOptions& options, bool keepOutput)
{
    program_ = program;
    keepOutput_ = keepOutput;
    kept_.clear();
    timedOut_ = false;
    // A new decoder holds no half character left over from an earlier program.
    decoder_.reset(QTextCodec::codecForName("UTF-8")->makeDecoder());
    auto* process = new ChildProcess(this);
    process_ = process;
    prepareProcess(*process, options);
    connect(process, &QProcess::readyReadStandardOutput, this, &AsyncProcess::readOutput);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &AsyncProcess::ended);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only a failed start is handled here. After a crash QProcess also emits its own finished
        // signal, which ended handles.
        if (error != QProcess::FailedToStart || process != process_)
            return;
        // The message is composed now, since a later start may change program_ before the queued
        // signal goes out.
        ProcessResult result;
        result.status = ProcessResult::Status::FailedToStart;
        result.problem = QStringLiteral("could not start %1: %2").arg(program_, process->errorString());
        process_ = nullptr;
        process->deleteLater();
        // Qt may report this inside start(); the caller hears of it once start() has returned.
        QTimer::singleShot(0, this, [this, result] { Q_EMIT finished(result); });
    });
    if (options.timeoutMs > 0) {
        // The timer is a child of the process and is deleted with it, so it cannot fire into a
        // later run.
        limit_ = new QTimer(process);
        limit_->setSingleShot(true);
        connect(limit_, &QTimer::timeout, this, [this] {
            // Set before the kill, so that ended reports TimedOut where it would otherwise see a
            // crash.
            timedOut_ = true;
            kill();
        });
        limit_->start(options.timeoutMs);
    }
    process->start(program, arguments, QIODevice::ReadOnly);
}

void AsyncProcess::kill()
{
    if (process_)
        process_->kill();
}

void AsyncProcess::killAndWait()
{
    if (!process_)
        return;
    QProcess* process = process_;
    process->kill();
    // The wait normally delivers QProcess's finished signal, so ended has already run and reported
    // the result. process_ is compared as well because a slot may have started another program
    // meanwhile.
    if (!process->waitForFinished(5000) && process_ == process) {
        // Not even SIGKILL ended it: report it ended all the same, so the caller can go on.
        ProcessResult result;
        result.status = ProcessResult::Status::Crashed;
        result.problem = QStringLiteral("%1 did not end when killed").arg(program_);
        process->disconnect(this);
        process_ = nullptr;
        Q_EMIT finished(result);
    }
}

void AsyncProcess::readOutput()
{
    if (!process_)
        return;
    const QString chunk = decoder_->toUnicode(process_->readAllStandardOutput());
    if (chunk.isEmpty())
        return;
    if (keepOutput_)
        kept_ += chunk;
    Q_EMIT output(chunk);
}

void AsyncProcess::ended(int exitCode, QProcess::ExitStatus status)
{
    QProcess* process = process_;
    if (!process)
        return;
    // Fetches output not yet read; this must come before process_ is cleared, as readOutput does
    // nothing without it.
    readOutput();
    process_ = nullptr;
    process->deleteLater();
    ProcessResult result;
    result.exitCode = exitCode;
    result.output = kept_;
    result.errorOutput = QString::fromUtf8(process->readAllStandardError());
    kept_.clear();
    // Tested before the crash status, because a program killed at its limit also counts as
    // crashed.
    if (timedOut_) {
        result.status = ProcessResult::Status::TimedOut;
        result.problem = QStringLiteral("%1 did not finish in time").arg(program_);
    } else if (status == QProcess::CrashExit) {
        result.status = ProcessResult::Status::Crashed;
        result.problem = QStringLiteral("%1 crashed").arg(program_);
    } else {
        result.status = ProcessResult::Status::Finished;
    }
    Q_EMIT finished(result);
}
