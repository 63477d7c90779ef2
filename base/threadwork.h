#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

// Work that cannot be cut up, on a thread of its own, for a run object: `start` runs it, handing
// it a `cancelled` check that its outside programs ask (and end within 50 ms); `ended` comes on
// the owner's thread once the work has returned, with whether it was cancelled and why. A work
// still running when this goes is cancelled and waited for, which takes a moment.
class ThreadWork : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(const std::function<bool()>& cancelled)>;

    explicit ThreadWork(QObject* parent = nullptr);
    ~ThreadWork() override;

    // Nothing starts while a work runs; false then.
    bool start(Work work);
    void cancel(const QString& why);
    bool running() const { return thread_ != nullptr; }

Q_SIGNALS:
    void ended(bool cancelled, const QString& why);

private:
    QThread* thread_ = nullptr;
    // Shared with the thread, which may outlive a cancelled work's next start by a moment.
    std::shared_ptr<std::atomic<bool>> cancelled_;
    QString why_;
};
