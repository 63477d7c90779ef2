#include "render/conformrun.h"

#include <QDir>
#include <QFileInfo>

ConformRun::ConformRun(QObject* parent) : QObject(parent)
{
    connect(&work_, &ThreadWork::ended, this, [this](bool cancelled, const QString& why) {
        if (cancelled)
            Q_EMIT finished(RunOutcome::cancelled(why));
        else if (!failure_->isEmpty())
            Q_EMIT finished(RunOutcome::failed(*failure_));
        else
            Q_EMIT finished(RunOutcome::finished());
    });
}

void ConformRun::start(const QVector<ConformSpan>& copies, const QString& ffmpeg)
{
    if (work_.running())
        return;
    auto failure = std::make_shared<QString>();
    failure_ = failure;
    Q_EMIT progress(0, int(copies.size()));
    // Progress crosses to this object's thread; a call still queued when the run is gone is dropped.
    const auto progressed = [this](int done, int total) {
        QMetaObject::invokeMethod(
            this, [this, done, total] { Q_EMIT progress(done, total); }, Qt::QueuedConnection);
    };
    work_.start([copies, ffmpeg, failure, progressed](const std::function<bool()>& cancelled) {
        for (int k = 0; k < copies.size() && !cancelled(); ++k) {
            const ConformSpan& copy = copies[k];
            if (!QDir().mkpath(QFileInfo(copy.output).absolutePath())) {
                *failure = QStringLiteral("could not make the folder %1").arg(QFileInfo(copy.output).absolutePath());
                return;
            }
            if (const auto written = writeConformedCopy(ffmpeg, copy, cancelled); !written) {
                *failure = written.error();
                return;
            }
            progressed(k + 1, int(copies.size()));
        }
    });
}
