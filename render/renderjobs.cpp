/*
 * Offers the stored choices for parallel renders and turns the chosen one into a process count.
 */
#include "render/renderjobs.h"

#include <QtGlobal>

const QStringList& parallelRenderChoices()
{
    static const QStringList choices
        = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"), QStringLiteral("Automatic")};
    return choices;
}

int renderJobs(const QString& setting, int cores)
{
    bool number = false;
    const int jobs = setting.toInt(&number);
    if (number && jobs >= 1 && jobs <= 64)
        return jobs;
    // "Automatic", "0" and "65" end here; a core count of 0 still gives one job.
    return qMax(1, cores);
}
