#include "sync/soundsync.h"

#include "clips/clipstart.h"
#include "sync/audioextract.h"
#include "sync/correlate.h"
#include "sync/pairing.h"
#include "timecode/timecode.h"

#include <QMap>

#include <cmath>

namespace {

// Peaks closer than this to the best are its own shoulder, not another place.
constexpr long long kExclusion = kCompareRate / 20;

const ClipItem* findClip(const QVector<ClipItem>& clips, const QString& path)
{
    for (const ClipItem& clip : clips) {
        if (clip.fullpath == path)
            return &clip;
    }
    return nullptr;
}

// Samples of a frame at the rate the camera clip is listed at.
double frameSamples(const ClipItem& camera, const FrameRate& listRate, int samrate)
{
    const FrameRate rate = listRate.isSameAsSource() ? ownRate(camera).value_or(FrameRate::byDefault()) : listRate;
    return samrate / rate.value();
}

// A decode that failed is named; one ended because the run was cancelled is not a problem.
void noteProblem(const Failure& failure, QStringList& problems)
{
    if (failure.kind != FailureKind::Refused)
        problems << failure.message;
}

bool confident(const std::optional<WaveformMatch>& match)
{
    return match && match->confidence >= kConfidentRatio && match->peak >= kConfidentPeak;
}

// Compares a timecode pair's sound around its offset and says what the waveform found.
void checkPair(SoundPair& pair, const ClipItem& camera, const ClipItem& sound, const SyncSettings& settings,
               const SyncControl& control, QStringList& problems)
{
    pair.verdict = QStringLiteral("unconfirmed");
    const double offset = double(*pair.offsetSamples) / pair.samrate;
    // The camera's stretch that the recording covers, then the recording around it.
    const double from = std::max(0.0, -offset);
    const double to = std::min(camera.lengthSeconds, sound.lengthSeconds - offset);
    const double probeLength = std::min(settings.probeSeconds, to - from);
    if (camera.numchan <= 0 || probeLength < 1.0)
        return;
    const double refFrom = std::max(0.0, from + offset - settings.searchSeconds);
    const double refTo = std::min(sound.lengthSeconds, from + offset + probeLength + settings.searchSeconds);
    const auto probe = extractMono(settings.ffmpeg, camera, allChannels(camera), false, from, probeLength, control.cancelled);
    if (!probe)
        return noteProblem(probe.failure(), problems);
    const auto reference = extractMono(settings.ffmpeg, sound, settings.patchlist, settings.reversedpatch, refFrom,
                                       refTo - refFrom, control.cancelled);
    if (!reference)
        return noteProblem(reference.failure(), problems);
    const auto match = bestMatch(reference.value(), probe.value(), (long long)(probe->size() / 2), kExclusion);
    if (match)
        pair.confidence = match->confidence;
    if (!confident(match))
        return;
    const double found = refFrom + double(match->lag) / kCompareRate - from;
    pair.waveformOffsetSamples = std::llround(found * pair.samrate);
    const double slip = std::fabs(double(*pair.waveformOffsetSamples - *pair.offsetSamples));
    pair.verdict = slip <= frameSamples(camera, settings.listRate, pair.samrate) ? QStringLiteral("confirmed")
                                                                                 : QStringLiteral("corrected");
}

// A camera clip without a start, looked for over the whole of each recording of its day.
// The best confident place of the probe in the whole recording, its lag counted from the
// recording's start.
std::optional<WaveformMatch> searchRecording(const ClipItem& sound, const std::vector<float>& probe, double probeLength,
                                             const SyncSettings& settings, const SyncControl& control, QStringList& problems)
{
    std::optional<WaveformMatch> best;
    for (double from = 0; from < sound.lengthSeconds && !control.cancelled(); from += settings.stretchSeconds) {
        const double length = std::min(settings.stretchSeconds + probeLength, sound.lengthSeconds - from) + 1;
        const auto stretch
            = extractMono(settings.ffmpeg, sound, settings.patchlist, settings.reversedpatch, from, length, control.cancelled);
        if (!stretch) {
            noteProblem(stretch.failure(), problems);
            return std::nullopt;
        }
        auto match = bestMatch(stretch.value(), probe, (long long)(probe.size() / 2), kExclusion);
        if (!confident(match) || (best && match->confidence <= best->confidence))
            continue;
        match->lag += std::llround(from * kCompareRate);
        best = match;
    }
    return best;
}

void placeByWaveform(const ClipItem& camera, const QVector<ClipItem>& clips, const SyncSettings& settings,
                     const SyncControl& control, SyncResult& result)
{
    if (camera.numchan <= 0)
        return;
    const double probeLength = std::min(settings.probeSeconds, camera.lengthSeconds);
    if (probeLength < 1.0)
        return;
    const auto probe = extractMono(settings.ffmpeg, camera, allChannels(camera), false, 0, probeLength, control.cancelled);
    if (!probe)
        return noteProblem(probe.failure(), result.problems);
    const ClipItem* bestSound = nullptr;
    WaveformMatch best;
    for (const ClipItem& sound : clips) {
        if (!sound.isWav() || !sound.display || sound.samrate.value_or(0) <= 0 || !sameDay(camera, sound))
            continue;
        const auto match = searchRecording(sound, probe.value(), probeLength, settings, control, result.problems);
        if (match && (!bestSound || match->confidence > best.confidence)) {
            bestSound = &sound;
            best = *match;
        }
    }
    if (!bestSound || control.cancelled())
        return;
    const int samrate = *bestSound->samrate;
    const qint64 offset = std::llround(double(best.lag) / kCompareRate * samrate);
    // The camera clip starts where its sound lies in the recording.
    ClipItem placed = camera;
    const auto soundSpan = clipSpan(*bestSound, settings.listRate, samrate);
    const FrameRate rate
        = ownRate(camera).value_or(settings.listRate.isSameAsSource() ? FrameRate::byDefault() : settings.listRate);
    if (soundSpan) {
        if (const auto start = Timecode::frameInProgress(rate, soundSpan->start + offset, samrate)) {
            placed.tc = StartTime::ofLabel(start->text(), rate);
            placed.tcsource = QStringLiteral("sync");
            result.placed << placed;
        }
    }
    SoundPair pair = describePair(placed, *bestSound, settings.listRate, offset);
    pair.waveformOffsetSamples = offset;
    pair.confidence = best.confidence;
    pair.verdict = QStringLiteral("waveform only");
    if (soundSpan) {
        const qint64 start = soundSpan->start + offset;
        const qint64 end = start + std::llround(camera.lengthSeconds * samrate);
        pair.overlapSeconds = double(std::min(end, soundSpan->end) - std::max(start, soundSpan->start)) / samrate;
    }
    result.pairs << pair;
}

} // namespace

QString pairingSummary(const SyncResult& result)
{
    QMap<QString, int> verdicts;
    for (const SoundPair& pair : result.pairs)
        ++verdicts[pair.verdict.isEmpty() ? QStringLiteral("by timecode") : pair.verdict];
    QStringList parts;
    for (auto it = verdicts.cbegin(); it != verdicts.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    return QStringLiteral("%1 %2 of sound and picture")
               .arg(result.pairs.size())
               .arg(result.pairs.size() == 1 ? QStringLiteral("pair") : QStringLiteral("pairs"))
        + (parts.isEmpty() ? QString() : QStringLiteral(": ") + parts.join(QStringLiteral(", ")));
}

SyncResult syncShoot(const QVector<ClipItem>& clips, const SyncSettings& settings, const SyncControl& control)
{
    SyncResult result;
    result.pairs = pairByTimecode(clips, settings.listRate);
    if (!settings.waveform)
        return result;
    QVector<const ClipItem*> unplaced;
    for (const ClipItem& camera : clips) {
        if (!camera.isWav() && camera.display && camera.tcsource == QLatin1String("none"))
            unplaced << &camera;
    }
    const int total = int(result.pairs.size() + unplaced.size());
    int done = 0;
    control.progress(done, total);
    for (SoundPair& pair : result.pairs) {
        if (control.cancelled())
            return result;
        const ClipItem* camera = findClip(clips, pair.camera);
        const ClipItem* sound = findClip(clips, pair.sound);
        if (camera && sound)
            checkPair(pair, *camera, *sound, settings, control, result.problems);
        // The recording's timecode at the camera's first frame, by the offset trusted most.
        if (camera && sound && pair.measuredOffset())
            pair.soundTimecode = describePair(*camera, *sound, settings.listRate, *pair.measuredOffset()).soundTimecode;
        control.progress(++done, total);
    }
    for (const ClipItem* camera : unplaced) {
        if (control.cancelled())
            return result;
        placeByWaveform(*camera, clips, settings, control, result);
        control.progress(++done, total);
    }
    return result;
}
