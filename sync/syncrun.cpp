#include "sync/syncrun.h"

#include "base/partialfiles.h"

#include <QThread>

SyncRun::SyncRun(QObject* parent) : QObject(parent) {}

SyncRun::~SyncRun()
{
    if (thread_) {
        *cancelled_ = true;
        thread_->wait();
        delete thread_;
    }
}

void SyncRun::cancel(const QString& why)
{
    if (!thread_ || *cancelled_)
        return;
    why_ = why;
    *cancelled_ = true;
}

void SyncRun::start(const QVector<ClipItem>& clips, const SyncSettings& settings)
{
    if (thread_)
        return;
    why_.clear();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    auto result = std::make_shared<SyncResult>();
    result_ = result;
    SyncControl control;
    control.cancelled = [cancelled] { return cancelled->load(); };
    // Progress crosses to this object's thread; a call still queued when the run is gone is dropped.
    control.progress = [this](int done, int total) {
        QMetaObject::invokeMethod(
            this, [this, done, total] { Q_EMIT progress(done, total); }, Qt::QueuedConnection);
    };
    thread_ = QThread::create([clips, settings, result, control] {
        // What a pairing that was killed left behind goes first.
        removeStaleTempFolders(QStringLiteral("sync"));
        *result = syncShoot(clips, settings, control);
    });
    connect(thread_, &QThread::finished, this, [this] {
        thread_->deleteLater();
        thread_ = nullptr;
        SyncResult ended = *result_;
        if (*cancelled_)
            ended.outcome = RunOutcome::cancelled(why_);
        Q_EMIT finished(ended);
    });
    thread_->start();
}
