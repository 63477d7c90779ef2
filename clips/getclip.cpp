#include "clips/getclip.h"

#include "timecode/framerate.h"

#include "clips/clipstart.h"
#include "clips/goptimecode.h"
#include "clips/mediadescriber.h"
#include "clips/probereader.h"
#include "clips/startchoice.h"
#include "clips/wavreader.h"

#include <QFileInfo>

#include <cmath>
#include <functional>
#include <optional>

PathParts splitClipPath(Platform platform, const QString& fullpath)
{
    PathParts parts;
    // Without a separator the cut stays -1, which leaves the folder empty and makes the whole path
    // the file name.
    int cut = fullpath.lastIndexOf(QLatin1Char('/'));
    if (platform == Platform::Windows)
        cut = qMax(cut, fullpath.lastIndexOf(QLatin1Char('\\')));
    parts.folder = cut >= 0 ? fullpath.left(cut) : QString();
    parts.fn = fullpath.mid(cut + 1);

    const int point = parts.fn.lastIndexOf(QLatin1Char('.'));
    const QString before = point >= 0 ? parts.fn.left(point) : QString();
    // True when only points, or nothing at all, come before the last one: ".mov" and "..mov" are
    // base names without an extension, while "a.b.mov" splits into "a.b" and ".mov".
    const bool onlyPoints = before.count(QLatin1Char('.')) == before.size();
    if (point < 0 || onlyPoints) {
        parts.base = parts.fn;
    } else {
        parts.base = before;
        parts.ext = parts.fn.mid(point);
    }
    return parts;
}

QDateTime creation_date(Platform platform, const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return {};
    if (platform == Platform::Windows || platform == Platform::MacOS) {
        const QDateTime born = file.birthTime();
        if (born.isValid())
            return born;
    }
    return file.lastModified();
}

namespace {

// An MPEG-2 elementary, program or transport stream names no exact length: it is counted from its
// pictures, by the prober or (an elementary stream without it) from the file's bytes.
void takeMpeg2Length(ClipItem& clip, const ProbeInfo& probe)
{
    static const QStringList kMpegFormats = {QStringLiteral("mpegvideo"), QStringLiteral("mpeg"), QStringLiteral("mpegts")};
    const auto rate = ownRate(clip);
    if (!rate || probe.videoCodec != QLatin1String("mpeg2video") || !kMpegFormats.contains(probe.formatName))
        return;
    const bool elementary = probe.formatName == QLatin1String("mpegvideo");
    const auto frames = probe.gopFrames ? probe.gopFrames : mpeg2FramesOfFile(clip.fullpath, elementary, *rate);
    const auto length = frames ? Timecode::fromFrames(*rate, *frames) : Result<Timecode>(Failure{});
    if (!length)
        return;
    clip.lengthSeconds = length->secs();
    clip.durationSamplesOrSeconds = clip.lengthSeconds;
    if (clip.details && clip.details->rangeStart >= 0)
        clip.details->rangeEnd = std::round((clip.details->rangeStart + clip.lengthSeconds) * 1000) / 1000;
}

Result<ClipItem> clipFrom(Platform platform, const QString& fullpath, bool byProber,
                          const std::function<Result<ProbeInfo>()>& describe)
{
    const PathParts parts = splitClipPath(platform, fullpath);
    ClipItem clip;
    clip.fullpath = fullpath;
    clip.folder = parts.folder;
    clip.fn = parts.fn;
    clip.ext = parts.ext;
    clip.scene = parts.base;

    // The file's own date, in local time: asked only where the file says nothing better, as every
    // conversion to local time looks at the system's time zone file again.
    const auto fileDate = [&]() -> std::optional<QString> {
        const QDateTime date = creation_date(platform, fullpath);
        if (!date.isValid())
            return std::nullopt;
        return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    };
    const Failure unreadable{FailureKind::Unreadable, QStringLiteral("%1: the file cannot be read").arg(fullpath)};

    if (ClipItem::isWavExtension(clip.ext)) {
        const auto wav = parseWav(fullpath);
        if (!wav)
            return QFileInfo::exists(fullpath) ? wav.failure() : unreadable;
        clip.numchan = wav->numchan;
        clip.samrate = wav->samrate;
        clip.durationSamplesOrSeconds = wav->sampleFrames;
        clip.lengthSeconds = wav->lengthSeconds;
        clip.tc = StartTime::ofSamples(wav->tc, wav->samrate);
        clip.tcsource = wav->tcsource;
        // The day it was recorded, where the recorder says so; the file's own date otherwise.
        if (wav->originationDate) {
            clip.creationdate = *wav->originationDate;
        } else {
            const auto date = fileDate();
            if (!date)
                return unreadable;
            clip.creationdate = *date;
            clip.dateFromFile = true;
        }
        clip.recorder = wav->recorder;
        clip.notes = wav->notes;
        if (wav->scene)
            clip.scene = *wav->scene;
        if (wav->take)
            clip.take = *wav->take;
        if (wav->fps)
            clip.fps = wav->fps;
        return clip;
    }

    const auto date = fileDate();
    if (!date)
        return unreadable;
    clip.creationdate = *date;
    const auto probe = describe();
    if (!probe)
        return probe.failure();
    clip.fps = probe->fps;
    clip.tc = StartTime::ofLabel(probe->tc, ownRate(clip));
    clip.tcsource = probe->tcsource;
    clip.lengthSeconds = probe->lengthSeconds;
    clip.durationSamplesOrSeconds = probe->lengthSeconds;
    clip.numchan = probe->numchan;
    clip.tracklist = probe->tracklist;
    clip.dateFromFile = !probe->creationdate;
    if (probe->creationdate)
        clip.creationdate = *probe->creationdate;
    clip.details = probe->details;
    chooseStart(clip, probe.value());
    // Only the scan's prober reads an H.264 stream's picture timing: without it, say so.
    if (!byProber && probe->videoCodec == QLatin1String("h264") && !clip.hasStart() && clip.details)
        clip.details->timecodeChoice << QStringLiteral("read without the prober: its H.264 time code is not read");
    takeMpeg2Length(clip, probe.value());
    return clip;
}

} // namespace

// Uses the same test as clipFrom; the two have to agree, or a file would reach `describe` with no
// probe run made for it.
bool needsProbe(Platform platform, const QString& fullpath)
{
    return !ClipItem::isWavExtension(splitClipPath(platform, fullpath).ext);
}

Result<ClipItem> GetClip(Platform platform, const QString& ffprobe, const QString& fullpath)
{
    return clipFrom(platform, fullpath, false, [&] { return getFFinfo(ffprobe, fullpath); });
}

Result<ClipItem> GetClipFromProbe(Platform platform, const QString& fullpath, const ProcessResult& probe, const QString& by)
{
    return clipFrom(platform, fullpath, by == QLatin1String(kProberName), [&] { return probeInfoFrom(fullpath, probe, by); });
}
