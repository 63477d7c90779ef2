#pragma once

#include "cliplist/scanrun.h"

#include <QElapsedTimer>
#include <QtTest>

// Runs a scan to its end (the test's event loop turning) and gives what it finished with; the
// clips as they were appended go to `appended` when given.
inline ScanResult scanToEnd(const QStringList& names, const ScanSettings& settings, QStringList* appended = nullptr)
{
    ScanRun run;
    ScanResult result;
    bool ended = false;
    QObject::connect(&run, &ScanRun::finished, [&](const ScanResult& r) {
        result = r;
        ended = true;
    });
    QObject::connect(&run, &ScanRun::clipAppended, [&](const ClipItem& clip) {
        if (appended)
            *appended << "appended " + clip.fn;
    });
    run.start(names, settings);
    QElapsedTimer clock;
    clock.start();
    while (!ended && clock.elapsed() < 100000)
        QTest::qWait(5);
    if (!ended)
        qWarning("the scan did not end");
    return result;
}
