#include "timeline/timeline.h"

#include "cliplist/clipexport.h"
#include "clips/clipstart.h"
#include "render/channelpatch.h"
#include "timecode/timecode.h"
#include "timeline/conformplan.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The rate a camera's label counts at, as pairing reads it: its own, else the list's.
FrameRate labelRateOf(const ClipItem& camera, const FrameRate& listRate)
{
    if (camera.tc.labelRate())
        return *camera.tc.labelRate();
    return listRate.isSameAsSource() ? FrameRate::byDefault() : listRate.forLabel(camera.tc.label());
}

std::optional<TimelineCamera> cameraOf(const ClipItem& clip, const FrameRate& listRate)
{
    // A camera without timecode reads as midnight: that is no place on a timeline.
    if (!clip.tc.isLabel() || !clip.hasStart())
        return std::nullopt;
    TimelineCamera camera;
    camera.rate = labelRateOf(clip, listRate);
    const auto start = Timecode::fromText(camera.rate, clip.tc.label());
    if (!start)
        return std::nullopt;
    camera.path = clip.fullpath;
    camera.name = clip.fn;
    camera.day = clip.creationdate;
    camera.scene = clip.scene;
    camera.take = clip.take == QLatin1String("NA") ? QString() : clip.take;
    camera.reel = clip.recorder.tape;
    if (clip.details && clip.details->reelname)
        camera.reel = *clip.details->reelname;
    camera.startFrames = start->frames();
    camera.lengthFrames
        = std::max<qint64>(1, RationalTime(std::llround(clip.lengthSeconds * 1e6), 1000000).count(frameDuration(camera.rate)));
    camera.channels = clip.numchan;
    static const QRegularExpression size(QStringLiteral("^(\\d+)x(\\d+)$"));
    if (clip.details) {
        const auto match = size.match(clip.details->res);
        if (match.hasMatch()) {
            camera.width = match.captured(1).toInt();
            camera.height = match.captured(2).toInt();
        }
    }
    return camera;
}

// The recording's samples since midnight at its own rate.
std::optional<qint64> recordingStart(const ClipItem& sound)
{
    if (!sound.samrate)
        return std::nullopt;
    return sound.tc.samplesAt(*sound.samrate);
}

// The files of a pair's recording heard in the camera clip, each placed against it.
QVector<TimelineSound> soundsOf(const SoundPair& pair, const ClipItem& recording, const TimelineCamera& camera,
                                const QVector<bool>& patchlist, bool reversedpatch)
{
    QVector<TimelineSound> sounds;
    const auto offset = pair.measuredOffset();
    if (!offset)
        return sounds;
    for (const PatchedFile& patched : patchedFiles(recording, patchlist, reversedpatch)) {
        const ClipItem& file = *patched.file;
        const auto start = recordingStart(file);
        if (!start || !file.samrate)
            continue;
        TimelineSound sound;
        sound.path = file.fullpath;
        sound.name = file.fn;
        // A reel is the tape the recorder wrote, never a name made up from the file's.
        sound.roll = file.recorder.tape.isEmpty() ? recording.recorder.tape : file.recorder.tape;
        sound.samrate = *file.samrate;
        sound.channels = file.numchan;
        sound.usedChannels = patched.channels;
        sound.channelNames = trackNamesOf(file, patched.channels);
        sound.startSamples = *start;
        sound.lengthSamples = qint64(file.durationSamplesOrSeconds);
        sound.offsetSamples = *offset;
        const qint64 cameraSamples = camera.length().count(RationalTime(1, sound.samrate));
        sound.leadSamples = std::max<qint64>(0, -*offset);
        sound.fromSample = std::max<qint64>(0, *offset);
        sound.usedSamples = std::min(sound.lengthSamples, *offset + cameraSamples) - sound.fromSample;
        if (sound.usedSamples <= 0)
            continue;
        sound.verdict = pair.verdictWord();
        sound.trusted = pair.trusted();
        sound.speedPpm = pair.speedPpm;
        sound.notes = pair.notes;
        sound.scene = file.scene;
        sound.take = file.take == QLatin1String("NA") ? QString() : file.take;
        sounds << sound;
    }
    return sounds;
}

} // namespace

TimelineSettings timelineSettingsFrom(const Prefs& prefs, const QString& sourceFolder)
{
    TimelineSettings settings;
    settings.listRate = FrameRate::fromSetting(prefs.get(setting::colorsystem));
    settings.patchlist = prefs.patchlist();
    settings.reversedpatch = prefs.get(setting::reversedpatch);
    settings.takes = prefs.get(setting::timelineTakes);
    const QString folder = QFileInfo(QFileInfo(sourceFolder).absoluteFilePath()).fileName();
    settings.name = sourceFolder.isEmpty() || folder.isEmpty() ? QStringLiteral("Synced dailies") : folder;
    return settings;
}

Result<Timeline> buildTimeline(const QVector<ClipItem>& clips, const QVector<SoundPair>& pairs, const TimelineSettings& settings)
{
    const FrameRate& listRate = settings.listRate;
    const QVector<bool>& patchlist = settings.patchlist;
    const bool reversedpatch = settings.reversedpatch;
    const bool anyCamera
        = std::any_of(clips.begin(), clips.end(), [](const ClipItem& clip) { return clip.display && !clip.isWav(); });
    if (!anyCamera)
        return Failure{FailureKind::Refused, QStringLiteral("There are no camera clips to lay on a timeline.")};
    Timeline timeline;
    timeline.name = settings.name;
    QHash<QString, const ClipItem*> byPath;
    for (const ClipItem& clip : clips)
        byPath.insert(clip.fullpath, &clip);
    for (const ClipItem& clip : clips) {
        if (clip.isWav() || !clip.display)
            continue;
        auto camera = cameraOf(clip, listRate);
        if (!camera) {
            timeline.leftOut << clip.fn;
            continue;
        }
        for (const SoundPair& pair : pairs) {
            const ClipItem* recording = byPath.value(pair.sound);
            if (pair.camera == clip.fullpath && recording)
                camera->sounds << soundsOf(pair, *recording, *camera, patchlist, reversedpatch);
        }
        timeline.cameras << *camera;
    }
    std::stable_sort(timeline.cameras.begin(), timeline.cameras.end(), [](const TimelineCamera& a, const TimelineCamera& b) {
        if (a.day != b.day)
            return a.day < b.day;
        return a.start() < b.start();
    });
    timeline.rate = listRate;
    if (listRate.isSameAsSource()) {
        timeline.rate = timeline.cameras.isEmpty() ? FrameRate::byDefault() : timeline.cameras.first().rate;
        for (const TimelineCamera& camera : timeline.cameras) {
            if (!(camera.rate == timeline.rate))
                return mixedRateRefusal(QStringLiteral("A timeline"), timeline.rate.text(), camera.rate.text());
        }
    }
    if (!settings.conformFolder.isEmpty())
        conformSounds(timeline.cameras, settings.conformFolder, timeline.conformCopies);
    timeline.takes = takesOf(timeline.cameras, settings.takes);
    // The sound recordist's slate names the take's clips the camera left unnamed.
    for (const TimelineTake& take : timeline.takes) {
        const TakeAngle* sound = take.soundAngle();
        if (!sound)
            continue;
        const TimelineSound& slate = timeline.cameras[sound->camera].sounds[sound->sound];
        for (const TakeAngle& angle : take.angles) {
            TimelineCamera& camera = timeline.cameras[angle.camera];
            if (!angle.isRecording() && camera.scene.isEmpty() && camera.take.isEmpty()) {
                camera.scene = slate.scene;
                camera.take = slate.take;
            }
        }
    }
    return timeline;
}

QString TimelineSound::note() const
{
    QStringList parts = {verdict};
    if (speedPpm)
        parts << QStringLiteral("its clock runs %1 ppm against the camera's").arg(*speedPpm, 0, 'f', 1);
    parts << notes;
    return parts.join(QStringLiteral("; "));
}

std::optional<QString> leftOutNotice(const Timeline& timeline)
{
    if (timeline.leftOut.isEmpty())
        return std::nullopt;
    return QStringLiteral("These camera clips have no start and are left out of the timeline:\n\n")
        + timeline.leftOut.join(QLatin1Char('\n'));
}
