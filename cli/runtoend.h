#pragma once

#include "base/signalwatcher.h"

#include <QEventLoop>
#include <QObject>

#include <csignal>
#include <functional>

// Runs a run object (a scan, a pairing) to its end in a local event loop, `start` starting it;
// SIGINT and SIGTERM cancel it, as they stop a render. The result its `finished` signal gave goes
// to `result`; the signal that cancelled it is returned, 0 when none did.
template <typename Run, typename Result>
int runToEnd(Run& run, void (Run::*finished)(const Result&), Result* result, const std::function<void()>& start)
{
    QEventLoop loop;
    QObject::connect(&run, finished, &loop, [&](const Result& ended) {
        *result = ended;
        loop.quit();
    });
    int stopSignal = 0;
    SignalWatcher watcher({SIGINT, SIGTERM});
    QObject::connect(&watcher, &SignalWatcher::received, &loop, [&](int signal) {
        stopSignal = signal;
        run.cancel();
    });
    start();
    loop.exec();
    return stopSignal;
}
