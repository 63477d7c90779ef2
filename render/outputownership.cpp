#include "render/outputownership.h"

#include "clips/mediadescriber.h"
#include "clips/probereader.h"
#include "render/renderchecks.h"

#include <QFileInfo>

const char* const kNotMadeByTollamere = "exists and was not made by Tollamere";

bool anyOutputExists(const QVector<ClipItem>& clips, const RenderSettings& settings)
{
    for (const ClipItem& clip : runClips(clips)) {
        if (QFileInfo::exists(slashPath(settings.platform, outputPathFor(clip, settings))))
            return true;
    }
    return false;
}

QStringList foreignOutputs(const QVector<ClipItem>& clips, const RenderSettings& settings, const std::function<bool()>& cancelled)
{
    QStringList existing;
    for (const ClipItem& clip : runClips(clips)) {
        const QString output = outputPathFor(clip, settings);
        if (QFileInfo::exists(slashPath(settings.platform, output)) && !existing.contains(output))
            existing << output;
    }
    QStringList files;
    for (const QString& output : existing)
        files << slashPath(settings.platform, output);
    // The existing outputs described at once, as the scan describes clips.
    const auto described = describeMedia({settings.probeWorker, settings.ffprobe}, files, cancelled);
    QStringList foreign;
    for (int i = 0; i < existing.size(); ++i) {
        const Description description = described.value(files[i]);
        const auto info = probeInfoFrom(files[i], description.run, description.by);
        if (!info || !info->renderedHere)
            foreign << existing[i];
    }
    return foreign;
}

QString foreignOutputsQuestion(const QStringList& outputs)
{
    return QStringLiteral("These files exist and were not made by Tollamere:\n\n%1\n\n"
                          "Replace them? No leaves them as they are and skips their clips.")
        .arg(outputs.join(QLatin1Char('\n')));
}
