#include "render/ownershiprun.h"

#include "render/outputownership.h"

#include <QThread>

OwnershipRun::OwnershipRun(QObject* parent) : QObject(parent) {}

OwnershipRun::~OwnershipRun()
{
    if (thread_) {
        *cancelled_ = true;
        thread_->wait();
        delete thread_;
    }
}

void OwnershipRun::cancel(const QString& why)
{
    if (!thread_ || *cancelled_)
        return;
    why_ = why;
    *cancelled_ = true;
}

void OwnershipRun::start(const QVector<ClipItem>& clips, const RenderSettings& settings)
{
    if (thread_)
        return;
    why_.clear();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    auto found = std::make_shared<QStringList>();
    found_ = found;
    Q_EMIT progress(0, 1);
    thread_ = QThread::create([clips, settings, found, cancelled] {
        *found = foreignOutputs(clips, settings, [cancelled] { return cancelled->load(); });
    });
    connect(thread_, &QThread::finished, this, [this] {
        thread_->deleteLater();
        thread_ = nullptr;
        OwnershipResult ended;
        if (*cancelled_)
            ended.outcome = RunOutcome::cancelled(why_);
        else
            ended.foreign = *found_;
        Q_EMIT progress(1, 1);
        Q_EMIT finished(ended);
    });
    thread_->start();
}
