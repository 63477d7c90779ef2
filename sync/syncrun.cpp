#include "sync/syncrun.h"

#include <QThread>

SyncRun::SyncRun(QObject* parent) : QObject(parent) {}

SyncRun::~SyncRun()
{
    if (thread_) {
        cancelled_ = true;
        thread_->wait();
        delete thread_;
    }
}

void SyncRun::start(const QVector<ClipItem>& clips, const SyncSettings& settings)
{
    if (thread_)
        return;
    cancelled_ = false;
    auto result = std::make_shared<SyncResult>();
    result_ = result;
    thread_ = QThread::create(
        [this, clips, settings, result] { *result = syncShoot(clips, settings, [this] { return cancelled_.load(); }); });
    connect(thread_, &QThread::finished, this, [this] {
        thread_->deleteLater();
        thread_ = nullptr;
        const SyncResult result = *result_;
        Q_EMIT finished(result);
    });
    thread_->start();
}
