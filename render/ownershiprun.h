#pragma once

#include "base/runoutcome.h"
#include "base/threadwork.h"
#include "clips/clipitem.h"
#include "render/ffmpegcommand.h"

#include <QObject>
#include <QStringList>
#include <QVector>

#include <memory>

// What a look at a run's existing outputs found: those not made by Tollamere, once finished.
struct OwnershipResult {
    RunOutcome outcome = RunOutcome::finished();
    QStringList foreign;
};

// Looks at a run's outputs that exist already (`foreignOutputs`) on a thread of its own, so the
// window never waits on a file in an output folder that does not answer. A run of the common
// shape: a cancel kills the describing programs at once, and `finished` comes once.
class OwnershipRun : public QObject {
    Q_OBJECT
public:
    explicit OwnershipRun(QObject* parent = nullptr);

    void start(const QVector<ClipItem>& clips, const RenderSettings& settings);
    void cancel(const QString& why) { work_.cancel(why); }
    bool running() const { return work_.running(); }

Q_SIGNALS:
    void progress(int done, int total);
    void finished(const OwnershipResult& result);

private:
    ThreadWork work_;
    std::shared_ptr<QStringList> found_;
};
