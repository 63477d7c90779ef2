#pragma once

#include "base/runoutcome.h"
#include "clips/mediadescriber.h"
#include "transcript/retime.h"

#include <QObject>
#include <QString>

#include <memory>

class ProcessPool;
class WorkerPool;

// What reading a rendered file's clock came to: the clock once finished, else why not.
struct RenderedClockResult {
    RunOutcome outcome = RunOutcome::finished();
    RenderedClock clock;
    QString media; // the rendered file, as given
};

// Reads a rendered file's clock (its tags, and a raw AAC or MP3 file's length from its packets)
// as a run of the common shape, so the window's thread never waits on a file that does not
// answer: the prober describes it, FFprobe where the prober failed on it, and a file the prober
// hung on is not given to FFprobe to hang on again. One time limit covers each step.
class RenderedClockRun : public QObject {
    Q_OBJECT
public:
    explicit RenderedClockRun(QObject* parent = nullptr);
    ~RenderedClockRun() override;

    void start(const QString& path, const MediaDescriber& describer);
    // Kills what runs; `finished` (cancelled, with why) has come when this returns.
    void cancel(const QString& why);
    bool running() const { return running_; }

Q_SIGNALS:
    // Steps done of the steps there are: describing, reading the length.
    void progress(int done, int total);
    void finished(const RenderedClockResult& result);

private:
    void described(const ProcessResult& run, const QString& by);
    void lengthRead(const ProcessResult& run);
    void end(RenderedClockResult result);

    QString path_;
    QString file_;
    MediaDescriber describer_;
    ProbeInfo info_;
    std::unique_ptr<WorkerPool> prober_;
    std::unique_ptr<ProcessPool> programs_;
    bool running_ = false;
};
