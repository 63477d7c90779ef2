#pragma once

#include "base/asyncprocess.h"
#include "base/platform.h"
#include "tools/toolcheck.h"

#include <QObject>
#include <QString>

#include <memory>

// Tests a hand-picked FFmpeg and the FFprobe beside it, both at once through the event loop;
// `finished` says which answered as they should. Destroying it ends the tests.
class ToolPick : public QObject {
    Q_OBJECT
public:
    explicit ToolPick(QObject* parent = nullptr);

    void start(Platform platform, const QString& ffmpeg, int timeoutMs = kToolTestTimeoutMs);
    bool running() const { return waiting_ > 0; }

Q_SIGNALS:
    void finished(const PickOutcome& outcome);

private:
    std::unique_ptr<AsyncProcess> runs_[2];
    ProcessResult answers_[2];
    PickOutcome outcome_;
    int waiting_ = 0;
};
