/*
 * Runs FFprobe over a queue of paths, at most jobs_ at once, and keeps each result until take()
 * removes it. The constructor fills the first slots; each finished run then stores its result,
 * announces it and calls startMore() to refill its slot.
 */
#include "cliplist/probepool.h"

#include "base/platform.h"
#include "clips/probereader.h"

#include <QEventLoop>

// With no slots nothing would start and take() would wait forever, hence at least one.
ProbePool::ProbePool(QString ffprobe, QStringList paths, int jobs, QObject* parent)
    : QObject(parent), ffprobe_(std::move(ffprobe)), waiting_(std::move(paths)), jobs_(qMax(1, jobs))
{
    startMore();
}

void ProbePool::startMore()
{
    while (int(running_.size()) < jobs_ && !waiting_.isEmpty()) {
        const QString path = waiting_.takeFirst();
        auto process = std::make_unique<AsyncProcess>();
        AsyncProcess* raw = process.get();
        connect(raw, &AsyncProcess::finished, this, [this, raw, path](const ProcessResult& result) {
            // Stored before the signal, so a take() woken by it finds the result.
            done_.insert(path, result);
            Q_EMIT arrived(path);
            for (auto it = running_.begin(); it != running_.end(); ++it) {
                if (it->get() == raw) {
                    // Deleted once its own signal has returned.
                    it->release()->deleteLater();
                    running_.erase(it);
                    break;
                }
            }
            startMore();
        });
        running_.push_back(std::move(process));
        raw->start(ffprobe_, probeArguments(programPath(currentPlatform(), path)), ProcessOptions(), true);
    }
}

ProcessResult ProbePool::take(const QString& path)
{
    // Each result can be taken once: asking again for the same path would wait without end.
    if (!done_.contains(path)) {
        QEventLoop loop;
        connect(this, &ProbePool::arrived, &loop, [&](const QString& arrivedPath) {
            if (arrivedPath == path)
                loop.quit();
        });
        loop.exec();
    }
    return done_.take(path);
}
