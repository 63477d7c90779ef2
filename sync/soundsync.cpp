#include "sync/soundsync.h"

#include "base/parallelfor.h"
#include "clips/clipstart.h"
#include "render/channelpatch.h"
#include "sync/audioextract.h"
#include "sync/pairing.h"
#include "sync/recordingenvelopes.h"
#include "sync/soundwindows.h"
#include "timecode/timecode.h"

#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// How long a stretch the speed of a long pair is first told on by loudness, how long the stretches
// it is then measured on sample by sample, how far apart those lie at most, and how long the
// pair has to overlap for a speed to be told.
constexpr double kLoudnessWindowSeconds = 10;
constexpr double kDriftWindowSeconds = 3;
constexpr double kDriftStepSeconds = 600;
constexpr double kDriftSpanSeconds = 30;
// How far two clocks part at most: a tenth of a percent (a pull-up or pull-down).
constexpr double kMaxClockPart = 0.001;
// A clip without timecode is placed only on a peak this high, standing this many times above
// every other place in every recording of its day.
constexpr double kPlacementPeak = 0.35;
constexpr double kClearlyAbove = 1.5;
// A timecode that slipped is corrected only on a peak this high whose halves agree.
constexpr double kCorrectionPeak = 0.2;
// Places in each recording where a clip without timecode is looked for closely.
constexpr int kCandidatesPerRecording = 3;
// A speed this close to 0.1% is likely a pull-up or pull-down.
constexpr double kPullPpm = 1000;
constexpr double kPullTolerancePpm = 100;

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

void noteSpeed(SoundPair& pair, const ClockFit& fit)
{
    pair.speedPpm = fit.speedPpm;
    if (fit.speedPpm && std::fabs(std::fabs(*fit.speedPpm) - kPullPpm) <= kPullTolerancePpm)
        pair.notes << QStringLiteral("its speed differs by 0.1%: likely a pull-up or pull-down");
}

// Why a timecode pair's sound confirmed nothing.
QString unsureReason(const SoundWindows& windows, const std::optional<WindowMatch>& first)
{
    if (windows.recordingSilent())
        return QStringLiteral("its ticked channels are silent");
    if (windows.cameraSilent())
        return QStringLiteral("the camera clip's sound is silent");
    if (!first)
        return QStringLiteral("their sound could not be compared");
    return QStringLiteral("no place stands out: the best match (%1) is only %2 times the next")
        .arg(first->match.peak, 0, 'f', 2)
        .arg(first->match.confidence, 0, 'f', 1);
}

void noteOtherChannels(SoundPair& pair, const SoundWindows& windows)
{
    if (!windows.otherChannels().isEmpty())
        pair.notes << QStringLiteral("its ticked channels are silent here: compared on %1").arg(windows.otherChannels());
}

// Speech's loudness rises and falls alike in many places: a loudness match only says roughly
// where, which the matches sample by sample then confirm.
bool loudnessMatches(const WaveformMatch& match) { return match.peak >= 0.5 && match.confidence >= 1.2; }

// A long overlap's clocks: its speed first from the two sounds' loudness near its start and near
// its end (which clocks that part do not smear), then from short stretches along it, each played
// at the recording's clock by that speed and matched sample by sample. Nothing for a short
// overlap, or where the sound does not match along it.
std::optional<ClockFit> measureClocks(SoundWindows& windows, const ClipItem& sound, double sharedFrom, double sharedTo,
                                      double expectedAtFrom, double searchSeconds)
{
    if (sharedTo - sharedFrom < kDriftSpanSeconds)
        return std::nullopt;
    // Every stretch lies inside the part both hold, on the camera's clock: the ends of that part
    // were found on the recording's, and the clocks may part by a tenth of a percent since the
    // camera's first frame.
    const double margin = 0.05 + kMaxClockPart * sharedTo;
    const double from = sharedFrom + margin;
    const double to = sharedTo - margin;
    const double span = to - from;
    expectedAtFrom += margin;
    const auto start = windows.findLoudness(sound, from, kLoudnessWindowSeconds, expectedAtFrom, searchSeconds);
    if (!start || !loudnessMatches(start->match))
        return std::nullopt;
    const double endAt = to - kLoudnessWindowSeconds;
    // Clocks part by at most a tenth of a percent, and a little more, over the distance.
    const auto end = windows.findLoudness(sound, endAt, kLoudnessWindowSeconds, start->recordingSeconds + (endAt - from),
                                          0.5 + 2 * kMaxClockPart * span);
    if (!end || !loudnessMatches(end->match))
        return std::nullopt;
    const double coarsePpm = ((end->recordingSeconds - start->recordingSeconds) / (endAt - from) - 1) * 1e6;
    std::vector<WindowMatch> matches;
    const int steps = std::max(1, int(std::ceil((span - kDriftWindowSeconds) / kDriftStepSeconds)));
    for (int k = 0; k <= steps; ++k) {
        const double at = from + (span - kDriftWindowSeconds) * k / steps;
        const double expected = start->recordingSeconds + (at - from) * (1 + coarsePpm / 1e6);
        auto match = windows.find(sound, at, kDriftWindowSeconds, expected, 0.05, coarsePpm);
        if (!match || !confident(match->match))
            continue;
        // Played at the recording's clock, the stretch's start is where it matched.
        match->seconds = 0;
        matches.push_back(*match);
    }
    if (matches.size() < 2)
        return std::nullopt;
    return fitClocks(matches);
}

// Compares a timecode pair's sound near its offset, measures the clocks along it and says what
// the waveform found.
void checkPair(SoundPair& pair, const ClipItem& camera, const ClipItem& sound, const SyncSettings& settings,
               const SyncControl& control, QStringList& problems)
{
    pair.verdict = Verdict::Unconfirmed;
    const double offset = double(*pair.offsetSamples) / pair.samrate;
    // The camera's stretch that the recording covers.
    const double from = std::max(0.0, -offset);
    const double to = std::min(camera.lengthSeconds, sound.lengthSeconds - offset);
    const double probeLength = std::min(settings.probeSeconds, to - from);
    if (camera.numchan <= 0) {
        pair.notes << QStringLiteral("the camera clip has no sound to compare");
        return;
    }
    if (probeLength < 1.0) {
        pair.notes << QStringLiteral("they share less than a second");
        return;
    }
    SoundWindows windows(camera, settings, control, problems);
    auto first = windows.find(sound, from, probeLength, from + offset, settings.searchSeconds);
    // Clocks that part smear a long stretch's match: a short one still matches.
    if ((!first || !confident(first->match)) && probeLength > kDriftWindowSeconds)
        first = windows.find(sound, from, kDriftWindowSeconds, from + offset, settings.searchSeconds);
    if (first) {
        pair.confidence = first->match.confidence;
        pair.peak = first->match.peak;
    }
    const auto clocks = measureClocks(windows, sound, from, to, from + offset, settings.searchSeconds);
    // Clocks that part smear the first stretch's match: it is looked for again at the recording's
    // clock, around the place the clocks put it, as far either side as before.
    if (clocks && clocks->speedPpm) {
        const double speed = *clocks->speedPpm;
        const auto again = windows.find(sound, from, probeLength, clocks->recordingAtCameraStart + from * (1 + speed / 1e6),
                                        settings.searchSeconds, speed);
        if (again && (!first || again->match.peak > first->match.peak)) {
            first = again;
            pair.confidence = first->match.confidence;
            pair.peak = first->match.peak;
        }
    }
    const bool firstSure = first && confident(first->match);
    if (!firstSure && !clocks) {
        pair.notes << unsureReason(windows, first);
        return;
    }
    const double recordingAtStart = clocks ? clocks->recordingAtCameraStart : first->recordingSeconds - first->cameraSeconds;
    const qint64 found = std::llround(recordingAtStart * pair.samrate);
    const bool slipped = std::fabs(double(found - *pair.offsetSamples)) > frameSamples(camera, settings.listRate, pair.samrate);
    // The timecode that slipped is moved only where one place fits all of the compared sound.
    if (slipped
        && (!firstSure || first->match.peak < kCorrectionPeak || !windows.halvesAgree(sound, *first, first->seconds, clocks))) {
        pair.notes << QStringLiteral("its sound lies %1 frames from its timecode, but not surely enough to move it")
                          .arg(QString::number(double(found - *pair.offsetSamples)
                                                   / frameSamples(camera, settings.listRate, pair.samrate),
                                               'f', 1));
        return;
    }
    pair.waveformOffsetSamples = found;
    pair.verdict = slipped ? Verdict::Corrected : Verdict::Confirmed;
    if (clocks)
        noteSpeed(pair, *clocks);
    noteOtherChannels(pair, windows);
}

// One place a clip without timecode may lie at: the recording and the match there.
struct Candidate {
    const ClipItem* sound = nullptr;
    WindowMatch found;
};

// The few places in a recording whose loudness follows the probe's, each then compared sample
// by sample.
void addCandidates(const ClipItem& sound, const std::vector<float>& envelope, const std::vector<float>& probeEnvelope,
                   SoundWindows& windows, double probeLength, std::vector<Candidate>& candidates)
{
    const auto coarse
        = bestMatches(envelope, probeEnvelope, (long long)probeEnvelope.size() / 2, kEnvelopeRate, kCandidatesPerRecording);
    for (const WaveformMatch& place : coarse) {
        const auto fine = windows.find(sound, 0, probeLength, double(place.lag) / kEnvelopeRate, 0.25);
        if (fine)
            candidates.push_back(Candidate{&sound, *fine});
    }
}

bool mayHoldTheClip(const ClipItem& camera, const ClipItem& sound)
{
    return sound.isWav() && sound.display && sound.samrate.value_or(0) > 0
        && (sameDay(camera, sound) || camera.dateFromFile || sound.dateFromFile);
}

// A camera clip without a start, looked for over the whole of each recording that may hold it:
// first by its loudness, then sample by sample at the places that fit. It is placed only where
// one place clearly fits best and its two halves agree; a place that is no better than others
// (a line that recurs, music that repeats) is named unconfirmed, with no start; a sound heard in
// no recording is no pair.
void placeByWaveform(const ClipItem& camera, const QVector<ClipItem>& clips, const SyncSettings& settings,
                     const SyncControl& control, RecordingEnvelopes& envelopes, SyncResult& result)
{
    const double probeLength = std::min(settings.probeSeconds, camera.lengthSeconds);
    if (camera.numchan <= 0 || probeLength < 1.0)
        return;
    SoundWindows windows(camera, settings, control, result.problems);
    const std::vector<float>* probe = windows.cameraSound(0, probeLength);
    if (!probe)
        return;
    const std::vector<float> probeEnvelope = envelopeOf(*probe);
    std::vector<Candidate> candidates;
    for (const ClipItem& sound : clips) {
        if (control.cancelled())
            return;
        if (!mayHoldTheClip(camera, sound))
            continue;
        if (const std::vector<float>* envelope = envelopes.of(sound))
            addCandidates(sound, *envelope, probeEnvelope, windows, probeLength, candidates);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.found.match.peak > b.found.match.peak; });
    if (candidates.empty() || candidates.front().found.match.peak < kPlacementPeak) {
        result.unpaired << QStringLiteral("%1: no common sound with a recording of its day").arg(camera.fn);
        return;
    }
    const Candidate& best = candidates.front();
    // The best other place: elsewhere in its own recording, or anywhere in another. Recordings of
    // one take (a main and a backup recorder) hold the same sound at the same time of day: a
    // place in each at that time is one place.
    double other = best.found.match.peak / best.found.match.confidence;
    const Candidate* rival = nullptr;
    const auto timeOfDay = [&settings](const Candidate& c) -> std::optional<double> {
        const int samrate = c.sound->samrate.value_or(48000);
        const auto span = clipSpan(*c.sound, settings.listRate, samrate);
        if (!span)
            return std::nullopt;
        return double(span->start) / samrate + c.found.recordingSeconds;
    };
    const auto bestAt = timeOfDay(best);
    for (size_t k = 1; k < candidates.size(); ++k) {
        const Candidate& candidate = candidates[k];
        const auto at = timeOfDay(candidate);
        const bool sameRecording
            = candidate.sound == best.sound && std::fabs(candidate.found.recordingSeconds - best.found.recordingSeconds) < 0.05;
        const bool sameTake = candidate.sound != best.sound && bestAt && at && sameDay(*candidate.sound, *best.sound)
            && std::fabs(*at - *bestAt) < 0.05;
        if (!sameRecording && !sameTake && candidate.found.match.peak > other) {
            other = candidate.found.match.peak;
            rival = &candidate;
        }
    }
    const ClipItem& sound = *best.sound;
    const int samrate = *sound.samrate;
    const bool clearlyAbove = best.found.match.peak >= kClearlyAbove * other;
    // The clocks first, so that halves of a clip whose clock parts from the recorder's are
    // compared at the recording's clock.
    const auto clocks = clearlyAbove
        ? measureClocks(windows, sound, 0, std::min(camera.lengthSeconds, sound.lengthSeconds - best.found.recordingSeconds),
                        best.found.recordingSeconds, 0.5)
        : std::nullopt;
    const bool sure = clearlyAbove && windows.halvesAgree(sound, best.found, probeLength, clocks);
    SoundPair pair = describePair(camera, sound, settings.listRate, 0);
    pair.confidence = best.found.match.confidence;
    pair.peak = best.found.match.peak;
    if (!sure) {
        pair.verdict = Verdict::Unconfirmed;
        pair.cameraStart.clear();
        pair.soundTimecode.clear();
        // Why, for the one who checks it by hand.
        const auto placeText = [&settings, &camera](const Candidate& c) {
            const int rate = c.sound->samrate.value_or(48000);
            const auto span = clipSpan(*c.sound, settings.listRate, rate);
            const qint64 at = (span ? span->start : 0) + std::llround(c.found.recordingSeconds * rate);
            return QStringLiteral("%1 in %2")
                .arg(labelAt(settings.listRate, camera, at, rate), QFileInfo(c.sound->fn).completeBaseName());
        };
        if (!clearlyAbove && rival)
            pair.notes << QStringLiteral("two places match: %1 and %2").arg(placeText(best), placeText(*rival));
        else if (!clearlyAbove)
            pair.notes << QStringLiteral("its sound fits several places in %1 alike (music or a line that recurs)").arg(sound.fn);
        else
            pair.notes << QStringLiteral("its two halves fit different places: no one place holds all of it");
        result.pairs << pair;
        return;
    }
    const ClockFit fit = clocks ? *clocks : fitClocks({best.found});
    const qint64 offset = std::llround(fit.recordingAtCameraStart * samrate);
    // The camera clip starts where its sound lies in the recording.
    ClipItem placed = camera;
    const auto soundSpan = clipSpan(sound, settings.listRate, samrate);
    const FrameRate rate
        = ownRate(camera).value_or(settings.listRate.isSameAsSource() ? FrameRate::byDefault() : settings.listRate);
    if (soundSpan) {
        if (const auto start = Timecode::frameInProgress(rate, soundSpan->start + offset, samrate)) {
            placed.tc = StartTime::ofLabel(start->text(), rate);
            placed.tcsource = StartSource::Sync;
            result.placed << placed;
        }
    }
    pair = describePair(placed, sound, settings.listRate, offset);
    pair.waveformOffsetSamples = offset;
    pair.confidence = best.found.match.confidence;
    pair.peak = best.found.match.peak;
    pair.verdict = Verdict::WaveformOnly;
    noteSpeed(pair, fit);
    noteOtherChannels(pair, windows);
    if (soundSpan) {
        const qint64 start = soundSpan->start + offset;
        const qint64 end = start + std::llround(camera.lengthSeconds * samrate);
        pair.overlapSeconds = double(std::min(end, soundSpan->end) - std::max(start, soundSpan->start)) / samrate;
    }
    if (!sameDay(camera, sound))
        pair.notes << QStringLiteral("the dates differ");
    result.pairs << pair;
}

// Why a camera clip with a start found no pair.
QString unpairedReason(const ClipItem& camera, const QVector<ClipItem>& clips, const FrameRate& listRate)
{
    bool sameDayRecording = false;
    for (const ClipItem& sound : clips) {
        if (sound.isWav() && sound.display && sameDay(camera, sound))
            sameDayRecording = true;
    }
    if (!sameDayRecording)
        return QStringLiteral("%1: no recording of its day (%2)").arg(camera.fn, camera.creationdate);
    if (clipSpan(camera, listRate, 48000))
        return QStringLiteral("%1: no recording's timecode overlaps it").arg(camera.fn);
    return QStringLiteral("%1: no common sound with a recording of its day").arg(camera.fn);
}

// Pairs by timecode whose days differ, or are only the files' own dates, count only where the
// sound confirms them.
QVector<SoundPair> keptPairs(const QVector<SoundPair>& pairs, const QVector<ClipItem>& clips)
{
    QVector<SoundPair> kept;
    for (SoundPair pair : pairs) {
        const ClipItem* camera = findClip(clips, pair.camera);
        const ClipItem* sound = findClip(clips, pair.sound);
        if (camera && sound && !sameDay(*camera, *sound)) {
            if (!pair.trusted())
                continue;
            pair.notes << QStringLiteral("the dates differ");
        }
        kept << pair;
    }
    return kept;
}

} // namespace

QString pairingSummary(const SyncResult& result)
{
    QMap<QString, int> verdicts;
    // The camera clips to look at: those whose timecode was moved, or never confirmed.
    QMap<QString, QStringList> named;
    for (const SoundPair& pair : result.pairs) {
        const QString verdict = pair.verdictWord();
        ++verdicts[verdict];
        if (pair.verdict == Verdict::Corrected || pair.verdict == Verdict::Unconfirmed)
            named[verdict] << QFileInfo(pair.camera).fileName();
    }
    QStringList parts;
    for (auto it = verdicts.cbegin(); it != verdicts.cend(); ++it) {
        QString part = QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        QStringList names = named.value(it.key());
        names.removeDuplicates();
        if (!names.isEmpty()) {
            const int more = int(names.size()) - 3;
            part += QStringLiteral(" (%1%2)").arg(names.mid(0, 3).join(QStringLiteral(", ")),
                                                  more > 0 ? QStringLiteral(" and %1 more").arg(more) : QString());
        }
        parts << part;
    }
    return QStringLiteral("%1 %2 of sound and picture")
               .arg(result.pairs.size())
               .arg(result.pairs.size() == 1 ? QStringLiteral("pair") : QStringLiteral("pairs"))
        + (parts.isEmpty() ? QString() : QStringLiteral(": ") + parts.join(QStringLiteral(", ")));
}

QString unpairedMessage(const QStringList& unpaired)
{
    return QStringLiteral("These camera clips found no recording:\n\n") + unpaired.join(QLatin1Char('\n'));
}

SyncResult syncShoot(const QVector<ClipItem>& clips, const SyncSettings& settings, const SyncControl& control)
{
    SyncResult result;
    result.pairs = pairByTimecode(clips, settings.listRate, settings.waveform);
    QVector<const ClipItem*> unplaced;
    for (const ClipItem& camera : clips) {
        if (!camera.isWav() && camera.display && !camera.hasStart())
            unplaced << &camera;
    }
    const int total = settings.waveform ? int(result.pairs.size() + unplaced.size()) : 0;
    int done = 0;
    control.progress(done, total);
    if (settings.waveform) {
        // Every pair on a core of its own: each decodes and compares only its own two clips.
        int checked = 0;
        std::mutex counting; // so the steps are told in order
        QVector<QStringList> problems(result.pairs.size());
        parallelFor(int(result.pairs.size()), [&](int k) {
            if (control.cancelled())
                return;
            SoundPair& pair = result.pairs[k];
            const ClipItem* camera = findClip(clips, pair.camera);
            const ClipItem* sound = findClip(clips, pair.sound);
            if (camera && sound)
                checkPair(pair, *camera, *sound, settings, control, problems[k]);
            const std::lock_guard<std::mutex> counted(counting);
            control.progress(++checked, total);
        });
        if (control.cancelled())
            return result;
        for (const QStringList& found : problems)
            result.problems << found;
        done = checked;
    }
    result.pairs = keptPairs(result.pairs, clips);
    for (SoundPair& pair : result.pairs) {
        // The recording's timecode at the camera's first frame, by the offset trusted most.
        const ClipItem* camera = findClip(clips, pair.camera);
        const ClipItem* sound = findClip(clips, pair.sound);
        if (camera && sound && pair.measuredOffset())
            pair.soundTimecode = describePair(*camera, *sound, settings.listRate, *pair.measuredOffset()).soundTimecode;
        if (sound)
            pair.soundTracks = tickedTrackNames(*sound, settings.patchlist, settings.reversedpatch);
    }
    // Clips without timecode side by side too, each found in the recordings' shared envelopes;
    // what each found is taken in the list's order.
    RecordingEnvelopes envelopes(settings, control);
    QVector<SyncResult> found(unplaced.size());
    if (settings.waveform) {
        std::mutex counting;
        parallelFor(int(unplaced.size()), [&](int k) {
            if (control.cancelled())
                return;
            placeByWaveform(*unplaced[k], clips, settings, control, envelopes, found[k]);
            const std::lock_guard<std::mutex> counted(counting);
            control.progress(++done, total);
        });
    }
    result.problems << envelopes.problems();
    for (const SyncResult& one : found) {
        result.pairs << one.pairs;
        result.placed << one.placed;
        result.unpaired << one.unpaired;
        result.problems << one.problems;
    }
    for (const ClipItem& camera : clips) {
        const bool paired = std::any_of(result.pairs.begin(), result.pairs.end(),
                                        [&](const SoundPair& pair) { return pair.camera == camera.fullpath; });
        if (!camera.isWav() && camera.display && !paired && camera.hasStart())
            result.unpaired << unpairedReason(camera, clips, settings.listRate);
    }
    return result;
}
