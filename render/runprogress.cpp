#include "render/runprogress.h"

#include <QtGlobal>

#include <cmath>

double RunProgress::fraction() const
{
    if (total <= 0)
        return 0;
    return qBound(0.0, (finished + runningFraction) / total, 1.0);
}

QString RunProgress::text() const
{
    QString text = QStringLiteral("clip %1 of %2").arg(qMax(1, qMin(started, total))).arg(total);
    const double done = fraction();
    if (finished < 1 || done <= 0 || done >= 1)
        return text;
    // With 60 s elapsed and a quarter done, 60 * 0.75 / 0.25 gives 180 s, "about 3 min left".
    return text + QStringLiteral(", ") + timeLeftText(elapsedMs / 1000.0 * (1 - done) / done);
}

QString RunProgress::title(const QString& windowTitle) const
{
    return QStringLiteral("%1 — %2 of %3").arg(windowTitle).arg(finished).arg(total);
}

QString timeLeftText(double seconds)
{
    // Rounds up to steps of 5 s, so 12 s reads as 15.
    if (seconds < 60)
        return QStringLiteral("about %1 s left").arg(qMax(1, int(std::ceil(seconds / 5) * 5)));
    const int minutes = int(std::ceil(seconds / 60));
    if (minutes < 60)
        return QStringLiteral("about %1 min left").arg(minutes);
    return QStringLiteral("about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}
