#pragma once

#include "base/processrunner.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTextDecoder>

#include <memory>

class QTimer;

// Runs one outside program without blocking the event loop: its output arrives as decoded text
// and its end as a ProcessResult, the same status the synchronous runner gives. A program that
// cannot start is reported from the event loop too, so callers see one order of events.
class AsyncProcess : public QObject {
    Q_OBJECT
public:
    explicit AsyncProcess(QObject* parent = nullptr);
    // A program still running is killed.
    ~AsyncProcess() override;

    // `options.timeoutMs` of 0 or less sets no time limit. The result carries the whole standard
    // output only with `keepOutput` (a probe's answer); a render's comes through `output` alone.
    void start(const QString& program, const QStringList& arguments, const ProcessOptions& options = {}, bool keepOutput = false);
    bool running() const { return process_ != nullptr; }
    // Ends the program at once; `finished` follows with status Crashed.
    void kill();
    // Ends the program and waits for its end, so `finished` has come when this returns.
    void killAndWait();

Q_SIGNALS:
    // Decoded as UTF-8; a character split between two reads arrives whole.
    void output(const QString& chunk);
    void finished(const ProcessResult& result);

private:
    void readOutput();
    void ended(int exitCode, QProcess::ExitStatus status);

    QPointer<QProcess> process_;
    std::unique_ptr<QTextDecoder> decoder_;
    QString program_;
    QString kept_;
    bool keepOutput_ = false;
    QTimer* limit_ = nullptr;
    bool timedOut_ = false;
};
