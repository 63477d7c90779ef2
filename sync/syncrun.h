#pragma once

#include "sync/soundsync.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

// Pairing a shoot as a run: the decoding and correlating happen on a thread of their own, so the
// window stays live. A cancel kills the decoder at once and is answered within a second;
// `finished` comes once, also after `cancel`.
class SyncRun : public QObject {
    Q_OBJECT
public:
    explicit SyncRun(QObject* parent = nullptr);
    // A pairing still running is cancelled and its thread let end (within a second).
    ~SyncRun() override;

    void start(const QVector<ClipItem>& clips, const SyncSettings& settings);
    bool running() const { return thread_ != nullptr; }
    // Ends the run: the decoder is killed, its temporary folder removed, and `finished` reports
    // what was found so far with the reason.
    void cancel(const QString& why);

Q_SIGNALS:
    // Steps done of all the steps: pairs checked and clips without timecode looked for.
    void progress(int done, int total);
    void finished(const SyncResult& result);

private:
    QThread* thread_ = nullptr;
    std::shared_ptr<SyncResult> result_;
    // Shared with the thread, which may outlive a cancelled run's next start by a moment.
    std::shared_ptr<std::atomic<bool>> cancelled_;
    QString why_;
};
