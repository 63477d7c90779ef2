#pragma once

#include <QString>

// How far a whole render run has come: clips started, finished and the fractions of those
// rendering now, for the window's progress bar and its "clip n of N" line.
struct RunProgress {
    int total = 0;
    int started = 0;
    int finished = 0;
    // The sum of the fractions (0-1) of the clips rendering now.
    double runningFraction = 0;
    // Milliseconds since the run started.
    qint64 elapsedMs = 0;

    // The run's part done, 0-1, each clip counting the same.
    double fraction() const;
    // "clip n of N", then the time left once a clip has finished and so shown the pace:
    // "clip 3 of 40, about 12 min left".
    QString text() const;
    // The window's title during a run: its own, then the clips finished of all ("Tollamere — 12 of
    // 68"), readable where the status bar is too narrow.
    QString title(const QString& windowTitle) const;
};

// The time left as the status line says it: "about 15 s left", "about 12 min left",
// "about 1 h 5 min left".
QString timeLeftText(double seconds);
