#pragma once

#include "base/runoutcome.h"
#include "base/threadwork.h"
#include "render/conformcopy.h"

#include <QObject>
#include <QVector>

#include <memory>

// Writes a timeline's conformed copies one after another on a thread of its own. It fails at the
// first copy that cannot be written, so no timeline links a copy that is not there. A run of the
// common shape: a cancel kills FFmpeg at once, and `finished` comes once.
class ConformRun : public QObject {
    Q_OBJECT
public:
    explicit ConformRun(QObject* parent = nullptr);

    void start(const QVector<ConformSpan>& copies, const QString& ffmpeg);
    void cancel(const QString& why) { work_.cancel(why); }
    bool running() const { return work_.running(); }

Q_SIGNALS:
    void progress(int done, int total);
    void finished(const RunOutcome& outcome);

private:
    ThreadWork work_;
    std::shared_ptr<QString> failure_;
};
