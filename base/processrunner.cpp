#include "base/processrunner.h"

#include "base/childprocess.h"

#include <QElapsedTimer>

void prepareProcess(QProcess& process, const ProcessOptions& options)
{
    // Standard error then arrives within the standard output, and the result's errorOutput stays
    // empty.
    if (options.mergeChannels)
        process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_WIN
    if (options.hiddenWindow) {
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
            args->flags |= 0x08000000; // CREATE_NO_WINDOW
        });
    }
#endif
}

namespace {

// Waits for the end in short steps, asking between them whether the work was cancelled; false
// when it was, or when the time limit passed.
bool waitUnlessCancelled(QProcess& process, const ProcessOptions& options)
{
    constexpr int kStepMs = 50;
    QElapsedTimer clock;
    clock.start();
    // Time and cancellation are looked at only between steps, so a limit of 120 ms takes effect
    // after the third step, at about 150 ms.
    while (!process.waitForFinished(kStepMs)) {
        // waitForFinished also returns false for a process that is no longer running; without this
        // test such a program would be taken for a late one.
        if (process.state() == QProcess::NotRunning)
            return true;
        if (options.cancelled() || clock.elapsed() >= options.timeoutMs)
            return false;
    }
    return true;
}

} // namespace

ProcessResult runProgram(const QString& program, const QStringList& arguments, const ProcessOptions& options)
{
    ProcessResult result;
    ChildProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    prepareProcess(process, options);
    process.start(options.input.isEmpty() ? QIODevice::ReadOnly : QIODevice::ReadWrite);
    if (!process.waitForStarted(30000)) {
        result.status = ProcessResult::Status::FailedToStart;
        result.problem = QStringLiteral("could not start %1: %2").arg(program, process.errorString());
        return result;
    }
    if (!options.input.isEmpty())
        process.write(options.input);
    process.closeWriteChannel();
    const bool ended = options.cancelled ? waitUnlessCancelled(process, options) : process.waitForFinished(options.timeoutMs);
    if (!ended && options.cancelled && options.cancelled()) {
        process.kill();
        process.waitForFinished(5000);
        result.status = ProcessResult::Status::Cancelled;
        result.problem = QStringLiteral("%1 was ended: the work was cancelled").arg(program);
    } else if (!ended) {
        process.kill();
        process.waitForFinished(5000);
        result.status = ProcessResult::Status::TimedOut;
        result.problem = QStringLiteral("%1 did not finish within %2 seconds").arg(program).arg(options.timeoutMs / 1000);
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.status = ProcessResult::Status::Crashed;
        result.problem = QStringLiteral("%1 crashed").arg(program);
    } else {
        result.status = ProcessResult::Status::Finished;
        result.exitCode = process.exitCode();
    }
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errorOutput = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The detached program is not a ChildProcess and lives on after this one; true means only that it
// started.
bool startHandOver(const QString& program, const QStringList& arguments) { return QProcess::startDetached(program, arguments); }
