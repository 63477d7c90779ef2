/*
 * Finds the files a run would replace that were not rendered here, by probing whatever already
 * exists at the output path of each clip runClips keeps, and words the question about them.
 */
#include "render/outputownership.h"

#include "clips/probereader.h"
#include "render/renderchecks.h"

#include <QFileInfo>

const char* const kNotMadeByTollamere = "exists and was not made by Tollamere";

QStringList foreignOutputs(const QVector<ClipItem>& clips, const RenderSettings& settings)
{
    QStringList foreign;
    for (const ClipItem& clip : runClips(clips)) {
        const QString output = outputPathFor(clip, settings);
        const QString file = slashPath(settings.platform, output);
        // Clips can share one output; a path already listed is neither probed nor listed again.
        if (!QFileInfo::exists(file) || foreign.contains(output))
            continue;
        const auto info = getFFinfo(settings.ffprobe, programPath(settings.platform, file));
        if (!info || !info->renderedHere)
            foreign << output;
    }
    return foreign;
}

QString foreignOutputsQuestion(const QStringList& outputs)
{
    return QStringLiteral("These files exist and were not made by Tollamere:\n\n%1\n\n"
                          "Replace them? No leaves them as they are and skips their clips.")
        .arg(outputs.join(QLatin1Char('\n')));
}
