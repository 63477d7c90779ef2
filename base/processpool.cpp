#include "base/processpool.h"

ProcessPool::ProcessPool(QVector<Job> jobs, int atOnce, QObject* parent)
    : QObject(parent), waiting_(std::move(jobs)), atOnce_(qMax(1, atOnce))
{
    startMore();
}

void ProcessPool::add(const Job& job)
{
    waiting_.append(job);
    startMore();
}

void ProcessPool::startMore()
{
    while (running_ < atOnce_ && !waiting_.isEmpty()) {
        const Job job = waiting_.takeFirst();
        auto* process = new AsyncProcess(this);
        connect(process, &AsyncProcess::finished, this, [this, process, key = job.key](const ProcessResult& result) {
            // Stored before arrived is emitted, so a slot can take the result straight away.
            done_.insert(key, result);
            --running_;
            // Deleted once its own signal has returned; one still running goes with the pool.
            process->deleteLater();
            startMore();
            Q_EMIT arrived(key);
        });
        ++running_;
        process->start(job.program, job.arguments, job.options, true);
    }
}
