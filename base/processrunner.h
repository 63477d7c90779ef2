#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// How an outside program's run ended.
struct ProcessResult {
    enum class Status { Finished, FailedToStart, TimedOut, Crashed, Cancelled };

    Status status = Status::FailedToStart;
    int exitCode = -1;
    QString output; // standard output, decoded as UTF-8
    QString errorOutput; // standard error, decoded as UTF-8 (empty when merged into output)
    QString problem; // why it did not finish, for messages

    bool finished() const { return status == Status::Finished; }
    bool succeeded() const { return finished() && exitCode == 0; }
};

struct ProcessOptions {
    // Generous enough for FFprobe on a slow network drive; a hung program is killed after it.
    int timeoutMs = 120000;
    bool mergeChannels = false;
    // On Windows the program gets no console window.
    bool hiddenWindow = false;
    // Written to the program's standard input, which is then closed (none by default).
    QByteArray input;
    // Asked while the program runs (a few times a second) by a run on a thread of its own: true
    // kills the program, so a cancelled run never waits for a long decode to end.
    std::function<bool()> cancelled;
};

class QProcess;

// Applies the options that shape a process before it starts (channels, hidden console window);
// the waiting runner here and the event-loop runner share it.
void prepareProcess(QProcess& process, const ProcessOptions& options);

// Runs a program with an argument list, never through a shell, and waits at most the time limit.
ProcessResult runProgram(const QString& program, const QStringList& arguments, const ProcessOptions& options = {});

// Starts a program that hands its work on and is not waited for (macOS "open"), with an argument
// list, never through a shell; false when it could not start.
bool startHandOver(const QString& program, const QStringList& arguments);
