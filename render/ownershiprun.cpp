#include "render/ownershiprun.h"

#include "render/outputownership.h"

OwnershipRun::OwnershipRun(QObject* parent) : QObject(parent)
{
    connect(&work_, &ThreadWork::ended, this, [this](bool cancelled, const QString& why) {
        OwnershipResult ended;
        if (cancelled)
            ended.outcome = RunOutcome::cancelled(why);
        else
            ended.foreign = *found_;
        Q_EMIT progress(1, 1);
        Q_EMIT finished(ended);
    });
}

void OwnershipRun::start(const QVector<ClipItem>& clips, const RenderSettings& settings)
{
    if (work_.running())
        return;
    auto found = std::make_shared<QStringList>();
    found_ = found;
    Q_EMIT progress(0, 1);
    work_.start([clips, settings, found](const std::function<bool()>& cancelled) {
        *found = foreignOutputs(clips, settings, cancelled);
    });
}
