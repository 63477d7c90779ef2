#pragma once

#include "base/threadwork.h"
#include "sync/soundsync.h"

#include <QObject>

#include <memory>

// Pairing a shoot as a run: the decoding and correlating happen on a thread of their own, so the
// window stays live. A cancel kills the decoder at once and is answered within a second;
// `finished` comes once, also after `cancel`.
class SyncRun : public QObject {
    Q_OBJECT
public:
    explicit SyncRun(QObject* parent = nullptr);

    void start(const QVector<ClipItem>& clips, const SyncSettings& settings);
    bool running() const { return work_.running(); }
    // Ends the run: the decoder is killed, its temporary folder removed, and `finished` reports
    // what was found so far with the reason.
    void cancel(const QString& why) { work_.cancel(why); }

Q_SIGNALS:
    // Steps done of all the steps: pairs checked and clips without timecode looked for.
    void progress(int done, int total);
    void finished(const SyncResult& result);

private:
    // A pairing still running when the run goes is cancelled and its thread let end.
    ThreadWork work_;
    std::shared_ptr<SyncResult> result_;
};
