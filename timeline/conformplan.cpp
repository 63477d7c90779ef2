#include "timeline/conformplan.h"

#include "clips/wavreader.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

bool driftsPastQuarterFrame(const TimelineCamera& camera, const TimelineSound& sound)
{
    return sound.speedPpm && speedMatters(*sound.speedPpm, camera.length().seconds(), frameDuration(camera.rate).seconds());
}

namespace {

// "T1_A001.wav", numbered where two cameras of one name heard one recording.
QString copyName(const TimelineCamera& camera, const TimelineSound& sound, QSet<QString>& taken)
{
    const QString stem = QFileInfo(sound.name).completeBaseName() + QLatin1Char('_') + QFileInfo(camera.name).completeBaseName();
    QString name = stem + QStringLiteral(".wav");
    for (int n = 2; taken.contains(name.toLower()); ++n)
        name = QStringLiteral("%1_%2.wav").arg(stem).arg(n);
    taken.insert(name.toLower());
    return name;
}

} // namespace

void conformSounds(QVector<TimelineCamera>& cameras, const QString& folder, QVector<ConformSpan>& copies)
{
    QSet<QString> taken;
    for (TimelineCamera& camera : cameras) {
        for (TimelineSound& sound : camera.sounds) {
            if (!driftsPastQuarterFrame(camera, sound))
                continue;
            const double speed = *sound.speedPpm;
            ConformSpan span;
            span.source = sound.path;
            span.output = QDir(folder).filePath(copyName(camera, sound, taken));
            span.samrate = sound.samrate;
            span.fromSample = sound.fromSample;
            // What the recording holds of the clip's span counts at its own clock.
            const RationalTime sample(1, sound.samrate);
            const qint64 cameraSamples = camera.length().count(sample);
            span.samples = std::min(sound.lengthSamples - sound.fromSample,
                                    std::llround(double(cameraSamples - sound.leadSamples) * (1 + speed / 1e6)));
            span.speedPpm = speed;
            span.startSamples = (camera.start() + RationalTime::ofSamples(sound.leadSamples, sound.samrate)).count(sample);
            if (const auto header = parseWav(sound.path)) {
                span.description = header->bextDescription;
                span.ixml = header->ixml;
            }
            copies << span;

            // The copy as the recording it stands for: heard from its first sample where the
            // recording's first heard sample was, at the camera's clock, so no speed is left.
            const qint64 length = std::llround(double(span.samples) / (1 + speed / 1e6));
            sound.conformedFrom = sound.path;
            sound.conformedFromSample = sound.fromSample;
            sound.path = span.output;
            sound.name = QFileInfo(span.output).fileName();
            sound.startSamples = span.startSamples;
            sound.lengthSamples = length;
            sound.offsetSamples = -sound.leadSamples;
            sound.fromSample = 0;
            sound.usedSamples = std::min(length, cameraSamples - sound.leadSamples);
            sound.notes << QStringLiteral("conformed to the camera's clock from %1, whose clock ran %2 ppm against it")
                               .arg(QFileInfo(span.source).fileName())
                               .arg(speed, 0, 'f', 1);
            sound.speedPpm.reset();
        }
    }
}

QString conformedNotice(const QVector<ConformSpan>& copies)
{
    QStringList lines;
    for (const ConformSpan& copy : copies) {
        lines << QStringLiteral("%1 (from %2, %3 ppm)")
                     .arg(QFileInfo(copy.output).fileName(), QFileInfo(copy.source).fileName())
                     .arg(copy.speedPpm, 0, 'f', 1);
    }
    const QString folder = copies.isEmpty() ? QString() : QFileInfo(copies.first().output).absolutePath();
    return QStringLiteral("Conformed %1 to the camera's clock in %2:\n\n%3")
        .arg(copies.size() == 1 ? QStringLiteral("1 recording") : QStringLiteral("%1 recordings").arg(copies.size()), folder,
             lines.join(QLatin1Char('\n')));
}

QString conformFolderBeside(const QString& timelinePath)
{
    const QFileInfo timeline(timelinePath);
    return timeline.dir().filePath(timeline.completeBaseName() + QStringLiteral(" conformed"));
}
