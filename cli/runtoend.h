#pragma once

#include "base/signalwatcher.h"

#include <QEventLoop>
#include <QObject>
#include <QString>

#include <csignal>
#include <functional>

// Runs a run object (a scan, a pairing, a render) to its end in a local event loop, `start`
// starting it; SIGINT and SIGTERM cancel it, saying which. The result its `finished` signal gave
// goes to `result`; the signal that cancelled it is returned, 0 when none did. A run that ended
// within `start` (one refused at once) needs no loop.
template <typename Run, typename Result>
int runToEnd(Run& run, void (Run::*finished)(const Result&), Result* result, const std::function<void()>& start)
{
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&run, finished, &loop, [&](const Result& done) {
        *result = done;
        ended = true;
        loop.quit();
    });
    int stopSignal = 0;
    SignalWatcher watcher({SIGINT, SIGTERM});
    QObject::connect(&watcher, &SignalWatcher::received, &loop, [&](int signal) {
        stopSignal = signal;
        run.cancel(signal == SIGINT ? QStringLiteral("interrupted (SIGINT)") : QStringLiteral("terminated (SIGTERM)"));
    });
    start();
    if (!ended)
        loop.exec();
    return stopSignal;
}
