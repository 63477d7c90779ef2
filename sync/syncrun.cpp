#include "sync/syncrun.h"

#include "base/partialfiles.h"

SyncRun::SyncRun(QObject* parent) : QObject(parent)
{
    connect(&work_, &ThreadWork::ended, this, [this](bool cancelled, const QString& why) {
        SyncResult ended = *result_;
        if (cancelled)
            ended.outcome = RunOutcome::cancelled(why);
        Q_EMIT finished(ended);
    });
}

void SyncRun::start(const QVector<ClipItem>& clips, const SyncSettings& settings)
{
    if (work_.running())
        return;
    auto result = std::make_shared<SyncResult>();
    result_ = result;
    // Progress crosses to this object's thread; a call still queued when the run is gone is dropped.
    const auto progressed = [this](int done, int total) {
        QMetaObject::invokeMethod(
            this, [this, done, total] { Q_EMIT progress(done, total); }, Qt::QueuedConnection);
    };
    work_.start([clips, settings, result, progressed](const std::function<bool()>& cancelled) {
        SyncControl control;
        control.cancelled = cancelled;
        control.progress = progressed;
        // What a pairing that was killed left behind goes first.
        removeStaleTempFolders(QStringLiteral("sync"));
        *result = syncShoot(clips, settings, control);
    });
}
