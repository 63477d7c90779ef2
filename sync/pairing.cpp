#include "sync/pairing.h"

#include "clips/clipstart.h"
#include "timecode/timecode.h"

#include <QFileInfo>

#include <cmath>

namespace {

bool isCamera(const ClipItem& clip) { return !clip.isWav() && clip.display; }

bool isRecording(const ClipItem& clip)
{
    const auto* samples = std::get_if<qint64>(&clip.tc);
    return clip.isWav() && clip.display && samples && *samples >= 0 && clip.samrate.value_or(0) > 0;
}

// A label on the list's clock, for seconds since midnight.
QString labelAt(const FrameRate& listRate, const ClipItem& clip, double seconds)
{
    const FrameRate rate
        = listRate.isSameAsSource() ? ownRate(clip).value_or(FrameRate::fromSetting(QStringLiteral("25"))) : listRate;
    const auto tc = Timecode::fromSeconds(rate.text(), seconds);
    return tc ? tc->text() : QStringLiteral("NA");
}

} // namespace

std::optional<ClipSpan> clipSpan(const ClipItem& clip, const FrameRate& listRate)
{
    if (const auto* samples = std::get_if<qint64>(&clip.tc)) {
        if (*samples < 0 || clip.samrate.value_or(0) <= 0)
            return std::nullopt;
        const double start = double(*samples) / *clip.samrate;
        return ClipSpan{start, start + clip.lengthSeconds};
    }
    if (clip.tcsource == QLatin1String("none"))
        return std::nullopt;
    const auto own = ownRate(clip);
    const auto start = clipStart(clip, own ? *own : listRate);
    if (!start)
        return std::nullopt;
    return ClipSpan{start->secs(), start->secs() + clip.lengthSeconds};
}

bool sameDay(const ClipItem& a, const ClipItem& b)
{
    return a.creationdate.isEmpty() || b.creationdate.isEmpty() || a.creationdate == b.creationdate;
}

SoundPair describePair(const ClipItem& camera, const ClipItem& sound, const FrameRate& listRate, qint64 offsetSamples)
{
    SoundPair pair;
    pair.camera = camera.fullpath;
    pair.sound = sound.fullpath;
    pair.samrate = sound.samrate.value_or(48000);
    const auto soundSpan = clipSpan(sound, listRate);
    const double soundStart = soundSpan ? soundSpan->start : 0;
    const double atFirstFrame = soundStart + double(offsetSamples) / pair.samrate;
    const auto cameraSpan = clipSpan(camera, listRate);
    pair.cameraStart = cameraSpan
        ? clipStartText(camera, listRate.isSameAsSource() ? ownRate(camera).value_or(listRate) : listRate)
        : labelAt(listRate, camera, atFirstFrame);
    pair.soundStart = labelAt(listRate, camera, soundStart);
    pair.soundTimecode = labelAt(listRate, camera, atFirstFrame);
    pair.soundRoll = !sound.recorder.tape.isEmpty() ? sound.recorder.tape : QFileInfo(sound.fn).completeBaseName();
    return pair;
}

QVector<SoundPair> pairByTimecode(const QVector<ClipItem>& clips, const FrameRate& listRate)
{
    QVector<SoundPair> pairs;
    for (const ClipItem& camera : clips) {
        if (!isCamera(camera))
            continue;
        const auto cameraSpan = clipSpan(camera, listRate);
        if (!cameraSpan)
            continue;
        for (const ClipItem& sound : clips) {
            if (!isRecording(sound) || !sameDay(camera, sound))
                continue;
            const auto soundSpan = clipSpan(sound, listRate);
            if (!soundSpan)
                continue;
            const double overlap = std::min(cameraSpan->end, soundSpan->end) - std::max(cameraSpan->start, soundSpan->start);
            if (overlap < kMinOverlapSeconds)
                continue;
            const qint64 offset = std::llround((cameraSpan->start - soundSpan->start) * *sound.samrate);
            SoundPair pair = describePair(camera, sound, listRate, offset);
            pair.overlapSeconds = overlap;
            pair.offsetSamples = offset;
            pairs << pair;
        }
    }
    return pairs;
}
