#include "base/workerpool.h"

#include "base/childprocess.h"

#include <QTimer>

// A slot that outlives its processes: startWorker replaces the process and empties the buffer,
// while the timer stays connected.
struct WorkerPool::Worker {
    std::unique_ptr<ChildProcess> process;
    QTimer limit;
    QString key; // the request it is answering; empty when idle
    QByteArray buffer;
};

WorkerPool::WorkerPool(const QString& program, QVector<Request> requests, int atOnce, int timeoutMs, QObject* parent)
    : QObject(parent), program_(program), waiting_(requests.begin(), requests.end()), timeoutMs_(timeoutMs)
{
    for (const Request& request : waiting_)
        order_ << request.key;
    // A worker costs its start (loading the demuxers) and its memory: one for every so many
    // requests, up to `atOnce`.
    const int count = qMax(1, qMin(atOnce, int((waiting_.size() + kRequestsPerWorker - 1) / kRequestsPerWorker)));
    for (int i = 0; i < count && !waiting_.empty(); ++i) {
        workers_.push_back(std::make_unique<Worker>());
        Worker& worker = *workers_.back();
        worker.limit.setSingleShot(true);
        connect(&worker.limit, &QTimer::timeout, this, [this, &worker] { workerEnded(worker, true); });
        startWorker(worker);
    }
}

WorkerPool::~WorkerPool()
{
    for (auto& worker : workers_) {
        if (worker->process) {
            // Disconnected before the kill, or the finished signal would reach workerEnded and
            // start a new process during destruction.
            worker->process->disconnect(this);
            worker->process->kill();
            worker->process->waitForFinished(5000);
        }
    }
}

QStringList WorkerPool::unanswered() const
{
    // Requests a worker is still busy with count as unanswered too.
    QStringList keys;
    for (const QString& key : order_) {
        if (!answered_.contains(key))
            keys << key;
    }
    return keys;
}

QStringList WorkerPool::untaken() const
{
    QStringList keys;
    for (const QString& key : order_) {
        if (!answered_.contains(key) || done_.contains(key))
            keys << key;
    }
    return keys;
}

void WorkerPool::startWorker(Worker& worker)
{
    worker.process = std::make_unique<ChildProcess>();
    worker.buffer.clear();
    ChildProcess* process = worker.process.get();
    process->setProgram(program_);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::readyReadStandardOutput, this, [this, &worker] { readAnswer(worker); });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this, &worker, process] {
        if (worker.process.get() == process)
            workerEnded(worker, false);
    });
    connect(process, &QProcess::errorOccurred, this, [this, &worker, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || worker.process.get() != process)
            return;
        // Said from the event loop: the caller hears it once construction has returned.
        QTimer::singleShot(0, this, [this, why = process->errorString()] {
            // Several slots may fail to start; the flag lets one message out, and none goes out if
            // another slot has started by now.
            if (!everStarted_ && !unavailable_) {
                unavailable_ = true;
                Q_EMIT unavailable(QStringLiteral("could not start %1: %2").arg(program_, why));
            }
        });
    });
    connect(process, &QProcess::started, this, [this, &worker] {
        everStarted_ = true;
        feed(worker);
    });
    process->start(QIODevice::ReadWrite);
}

void WorkerPool::feed(Worker& worker)
{
    if (!worker.key.isEmpty() || waiting_.empty() || !worker.process)
        return;
    const Request request = std::move(waiting_.front());
    waiting_.pop_front();
    worker.key = request.key;
    worker.process->write(request.line + '\n');
    if (timeoutMs_ > 0)
        worker.limit.start(timeoutMs_);
}

void WorkerPool::readAnswer(Worker& worker)
{
    worker.buffer += worker.process->readAllStandardOutput();
    int end = 0;
    // Output arrives in arbitrary pieces: "ab\ncd" yields the line "ab" and keeps "cd" until its
    // line break comes.
    while ((end = worker.buffer.indexOf('\n')) >= 0) {
        const QByteArray line = worker.buffer.left(end);
        worker.buffer.remove(0, end + 1);
        if (worker.key.isEmpty())
            continue;
        worker.limit.stop();
        ProcessResult result;
        result.status = ProcessResult::Status::Finished;
        result.exitCode = 0;
        result.output = QString::fromUtf8(line);
        const QString key = worker.key;
        worker.key.clear();
        answer(key, result);
        feed(worker);
    }
}

void WorkerPool::workerEnded(Worker& worker, bool timedOut)
{
    worker.limit.stop();
    const bool wasAsked = !worker.key.isEmpty();
    if (worker.process) {
        worker.process->disconnect(this);
        worker.process->kill();
        worker.process->waitForFinished(5000);
        // Deleted from the event loop: this may run inside one of its signals.
        worker.process.release()->deleteLater();
    }
    if (!worker.key.isEmpty()) {
        ProcessResult result;
        result.status = timedOut ? ProcessResult::Status::TimedOut : ProcessResult::Status::Crashed;
        result.problem = timedOut ? QStringLiteral("%1 did not answer within %2 seconds").arg(program_).arg(timeoutMs_ / 1000)
                                  : QStringLiteral("%1 crashed").arg(program_);
        const QString key = worker.key;
        worker.key.clear();
        answer(key, result);
    }
    // A new worker takes the next request; a worker that keeps ending before it is asked
    // anything will not answer, and the rest is said to be unavailable.
    idleEnds_ = wasAsked ? 0 : idleEnds_ + 1;
    if (idleEnds_ >= 3) {
        if (!unavailable_) {
            unavailable_ = true;
            Q_EMIT unavailable(QStringLiteral("%1 ends before it is asked anything").arg(program_));
        }
        return;
    }
    if (!waiting_.empty() && everStarted_)
        startWorker(worker);
}

void WorkerPool::answer(const QString& key, const ProcessResult& result)
{
    // Stored before the signal, so a receiver can take the result at once. answered_ keeps the key
    // after take() has removed it from done_.
    done_.insert(key, result);
    answered_.insert(key);
    Q_EMIT arrived(key);
}
