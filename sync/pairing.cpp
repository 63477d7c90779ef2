#include "sync/pairing.h"

#include "clips/clipstart.h"
#include "timecode/timecode.h"

#include <QFileInfo>

#include <cmath>

namespace {

bool isCamera(const ClipItem& clip) { return !clip.isWav() && clip.display; }

bool isRecording(const ClipItem& clip)
{
    // The check for a positive sample rate is what lets pairByTimecode dereference `samrate` once
    // a clip has passed here.
    return clip.isWav() && clip.display && clip.tc.isSamples() && clip.tc.samples() >= 0 && clip.samrate.value_or(0) > 0;
}

// The rate a camera clip's label counts at: its own, else the list's (the default at "same as
// source").
FrameRate labelRateOf(const ClipItem& clip, const FrameRate& listRate)
{
    return ownRate(clip).value_or(listRate.isSameAsSource() ? FrameRate::byDefault() : listRate);
}

} // namespace

// A label on the list's clock for samples since midnight.
QString labelAt(const FrameRate& listRate, const ClipItem& clip, qint64 samples, int samrate)
{
    // At "same as source" the list has no rate of its own to count with, so the given clip's rate
    // is used. describePair passes the camera for the recording's labels too, so both sides count
    // alike.
    const FrameRate rate = listRate.isSameAsSource() ? labelRateOf(clip, listRate) : listRate;
    const auto tc = Timecode::frameInProgress(rate, samples, samrate);
    return tc ? tc->text() : QStringLiteral("NA");
}

std::optional<ClipSpan> clipSpan(const ClipItem& clip, const FrameRate& listRate, int samrate)
{
    std::optional<qint64> start;
    if (clip.tc.isSamples() && clip.tc.samples() >= 0)
        start = clip.tc.samplesAt(samrate);
    else if (clip.tc.isLabel() && clip.hasStart())
        start = StartTime::ofLabel(clip.tc.label(), clip.tc.labelRate().value_or(labelRateOf(clip, listRate))).samplesAt(samrate);
    if (!start)
        return std::nullopt;
    return ClipSpan{*start, *start + std::llround(clip.lengthSeconds * samrate)};
}

bool sameDay(const ClipItem& a, const ClipItem& b)
{
    // A missing date matches any day, so such clips are left for the spans to decide.
    return a.creationdate.isEmpty() || b.creationdate.isEmpty() || a.creationdate == b.creationdate;
}

SoundPair describePair(const ClipItem& camera, const ClipItem& sound, const FrameRate& listRate, qint64 offsetSamples)
{
    SoundPair pair;
    pair.camera = camera.fullpath;
    pair.sound = sound.fullpath;
    pair.samrate = sound.samrate.value_or(48000);
    const auto soundSpan = clipSpan(sound, listRate, pair.samrate);
    // A recording without a start counts from midnight, so the labels below still have a base.
    const qint64 soundStart = soundSpan ? soundSpan->start : 0;
    const qint64 atFirstFrame = soundStart + offsetSamples;
    // A camera without a start takes its label from the recording: a sound start of 172800000 plus
    // an offset of 96000 at 48000 Hz is one hour and two seconds after midnight.
    pair.cameraStart = clipSpan(camera, listRate, pair.samrate)
        ? clipStartText(camera, listRate.isSameAsSource() ? ownRate(camera).value_or(listRate) : listRate)
        : labelAt(listRate, camera, atFirstFrame, pair.samrate);
    pair.soundStart = labelAt(listRate, camera, soundStart, pair.samrate);
    pair.soundTimecode = labelAt(listRate, camera, atFirstFrame, pair.samrate);
    pair.soundRoll = !sound.recorder.tape.isEmpty() ? sound.recorder.tape : QFileInfo(sound.fn).completeBaseName();
    return pair;
}

QVector<SoundPair> pairByTimecode(const QVector<ClipItem>& clips, const FrameRate& listRate, bool acrossDays)
{
    QVector<SoundPair> pairs;
    for (const ClipItem& camera : clips) {
        if (!isCamera(camera))
            continue;
        for (const ClipItem& sound : clips) {
            const bool days = sameDay(camera, sound) || (acrossDays && (camera.dateFromFile || sound.dateFromFile));
            if (!isRecording(sound) || !days)
                continue;
            // Both on the recording's clock, to its sample.
            const int samrate = *sound.samrate;
            const auto cameraSpan = clipSpan(camera, listRate, samrate);
            const auto soundSpan = clipSpan(sound, listRate, samrate);
            if (!cameraSpan || !soundSpan)
                continue;
            // Spans that do not meet give a negative overlap, which the same test rejects. An
            // overlap of exactly one second, 48000 samples at 48000 Hz, is kept.
            const qint64 overlap = std::min(cameraSpan->end, soundSpan->end) - std::max(cameraSpan->start, soundSpan->start);
            if (overlap < qint64(kMinOverlapSeconds * samrate))
                continue;
            // Positive when the camera starts after the recording, negative when it starts before.
            const qint64 offset = cameraSpan->start - soundSpan->start;
            SoundPair pair = describePair(camera, sound, listRate, offset);
            pair.overlapSeconds = double(overlap) / samrate;
            pair.offsetSamples = offset;
            pairs << pair;
        }
    }
    return pairs;
}
