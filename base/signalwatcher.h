#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and the like into a Qt signal, delivered by the event loop, so that a
// stop is handled like any other event. One watcher at a time; the signals go back to their
// default handling when it is destroyed. Elsewhere than on Unix it watches nothing.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    SignalWatcher(std::initializer_list<int> numbers, QObject* parent = nullptr);
    ~SignalWatcher() override;

Q_SIGNALS:
    void received(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
    QList<int> watched_;
};
