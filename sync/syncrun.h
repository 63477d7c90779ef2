#pragma once

#include "sync/soundsync.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

// Pairing a shoot as a run: the decoding and correlating happen on a thread of their own, so the
// window stays live; `finished` comes once, also after `cancel`.
class SyncRun : public QObject {
    Q_OBJECT
public:
    explicit SyncRun(QObject* parent = nullptr);
    ~SyncRun() override;

    void start(const QVector<ClipItem>& clips, const SyncSettings& settings);
    bool running() const { return thread_ != nullptr; }
    // Ends the run after the pair being compared; what was found so far is reported.
    void cancel() { cancelled_ = true; }

Q_SIGNALS:
    void finished(const SyncResult& result);

private:
    QThread* thread_ = nullptr;
    std::shared_ptr<SyncResult> result_;
    std::atomic<bool> cancelled_{false};
};
