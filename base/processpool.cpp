#include "base/processpool.h"

#include <QEventLoop>

ProcessPool::ProcessPool(QVector<Job> jobs, int atOnce, QObject* parent)
    : QObject(parent), waiting_(std::move(jobs)), atOnce_(qMax(1, atOnce))
{
    startMore();
}

void ProcessPool::startMore()
{
    while (int(running_.size()) < atOnce_ && !waiting_.isEmpty()) {
        const Job job = waiting_.takeFirst();
        auto process = std::make_unique<AsyncProcess>();
        AsyncProcess* raw = process.get();
        connect(raw, &AsyncProcess::finished, this, [this, raw, key = job.key](const ProcessResult& result) {
            done_.insert(key, result);
            for (auto it = running_.begin(); it != running_.end(); ++it) {
                if (it->get() == raw) {
                    // Deleted once its own signal has returned.
                    it->release()->deleteLater();
                    running_.erase(it);
                    break;
                }
            }
            startMore();
            Q_EMIT arrived(key);
        });
        running_.push_back(std::move(process));
        raw->start(job.program, job.arguments, job.options, true);
    }
}

ProcessResult ProcessPool::take(const QString& key)
{
    if (!done_.contains(key)) {
        QEventLoop loop;
        connect(this, &ProcessPool::arrived, &loop, [&](const QString& arrivedKey) {
            if (arrivedKey == key)
                loop.quit();
        });
        loop.exec();
    }
    return done_.take(key);
}
