#include "transcript/retime.h"

#include "base/csvfield.h"
#include "base/platform.h"
#include "base/processrunner.h"
#include "timecode/framerate.h"
#include "timecode/timecode.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>

const char* const kTranscriptFilter = "Transcripts (*.srt *.vtt)";
const char* const kRenderedFileFilter = "Rendered files (*.aac *.mp3 *.m4a *.mov *.mp4)";

namespace {

// A transcript's last cue may end a little after the audio as the tools round it; beyond this it
// belongs to another file.
const double kEndSlackSeconds = 0.25;

SourcePoint sourcePoint(const RenderedClock& clock, qint64 ms, double framesPerSecond)
{
    // A cue in the priming names the source's first frame.
    const double elapsed = std::max(0.0, double(ms) / 1000.0 - clock.primingSeconds) * framesPerSecond;
    // The source's start to the sample where the file names it: the cue is counted from there,
    // then takes the frame in progress.
    if (clock.startSeconds) {
        const double at = *clock.startSeconds * framesPerSecond + elapsed;
        const double whole = std::floor(at + 1e-6);
        return {qint64(whole), std::max(0.0, at - whole)};
    }
    // A hair over, so a cue on a frame's first millisecond is not put on the frame before.
    const double whole = std::floor(elapsed + 1e-6);
    return {clock.startFrames + qint64(whole), std::max(0.0, elapsed - whole)};
}

// The source clock's time of day at a point: its timecode's hours, minutes and seconds, then the
// frame and the part of it, in milliseconds; a day wraps.
qint64 clockMs(const RenderedClock& clock, const SourcePoint& point)
{
    const auto label = Timecode::fromFrames(clock.rate, point.frame);
    const Timecode::Fields f = label->fields();
    const double seconds = double((f.hours % 24) * 3600 + f.minutes * 60 + f.seconds)
        + (double(f.frame) + point.within) / double(label->nominalRate());
    return qint64(std::llround(seconds * 1000.0));
}

QString timecodeAt(const RenderedClock& clock, const SourcePoint& point)
{
    return Timecode::fromFrames(clock.rate, point.frame)->text();
}

QByteArray timesOfDay(const QVector<RetimedCue>& cues, const RenderedClock& clock, CueFormat format)
{
    QStringList out;
    if (format == CueFormat::Vtt)
        out << QStringLiteral("WEBVTT") << QString();
    int number = 0;
    for (const RetimedCue& cue : cues) {
        if (format == CueFormat::Srt)
            out << QString::number(++number);
        out << cueTime(clockMs(clock, cue.in), format) + QStringLiteral(" --> ") + cueTime(clockMs(clock, cue.out), format);
        out << cue.text << QString();
    }
    return out.join(QLatin1Char('\n')).toUtf8();
}

QByteArray writeSrt(const QVector<RetimedCue>& cues, const RenderedClock& clock)
{
    return timesOfDay(cues, clock, CueFormat::Srt);
}

QByteArray writeVtt(const QVector<RetimedCue>& cues, const RenderedClock& clock)
{
    return timesOfDay(cues, clock, CueFormat::Vtt);
}

QByteArray writeCsv(const QVector<RetimedCue>& cues, const RenderedClock& clock)
{
    QString text = QStringLiteral("In,Out,Text\r\n");
    for (const RetimedCue& cue : cues)
        text += QStringList{timecodeAt(clock, cue.in), timecodeAt(clock, cue.out), csvField(cue.text)}.join(QLatin1Char(','))
            + QStringLiteral("\r\n");
    return text.toUtf8();
}

} // namespace

const std::array<RetimeFileFormat, 3> kRetimeFormats = {{
    {RetimeFormat::Srt, "srt", "srt", "SubRip", "SubRip, times of day on the source's clock", writeSrt},
    {RetimeFormat::Vtt, "vtt", "vtt", "WebVTT", "WebVTT, times of day on the source's clock", writeVtt},
    {RetimeFormat::Csv, "csv", "csv", "CSV", "source timecode in and out", writeCsv},
}};

double decodedPriming(const ProbeInfo& info)
{
    if (info.audioSampleRate <= 0)
        return 0;
    if (info.formatName == QLatin1String("aac"))
        return 1024.0 / info.audioSampleRate;
    if (info.formatName == QLatin1String("mp3") && info.audioStartSeconds.value_or(0) <= 0)
        return 1105.0 / info.audioSampleRate;
    return 0;
}

Result<RenderedClock> renderedClock(const ProbeInfo& info, const QString& path)
{
    // A file this program rendered names its rate in its tags; a movie's is its picture rate.
    const std::optional<QString> rate = info.taggedRate ? info.taggedRate : info.fps;
    if (!rate || info.tcsource == StartSource::None)
        return Failure{FailureKind::Refused,
                       QStringLiteral("%1 carries no start timecode and rate in its tags; only files rendered with their "
                                      "timecode can be used")
                           .arg(path)};
    const auto frameRate = FrameRate::fromText(*rate);
    const auto start = frameRate ? Timecode::fromText(frameRate.value(), info.tc) : Result<Timecode>(frameRate.failure());
    if (!start)
        return Failure{FailureKind::Malformed,
                       QStringLiteral("%1: its start \"%2\" at %3 cannot be read (%4)").arg(path, info.tc, *rate, start.error())};
    // The length the render tagged is the clip's; FFprobe only estimates a raw AAC file's from
    // its first frames' bit rate (560 s for a 620 s file).
    double length = info.lengthSeconds;
    if (info.taggedDuration) {
        if (const auto tagged = Timecode::fromText(frameRate.value(), *info.taggedDuration))
            length = tagged->secs();
    }
    RenderedClock clock{frameRate.value(), start->frames(), length, decodedPriming(info), std::nullopt};
    // Taken only where it agrees with the label, which it refines within its frame.
    if (info.timeReference && info.audioSampleRate > 0) {
        const double seconds = double(*info.timeReference) / info.audioSampleRate;
        const double rateValue = frameRate->isThousandOne() ? frameRate->nominal() * 1000.0 / 1001.0 : frameRate->value();
        if (qint64(std::floor(seconds * rateValue + 1e-6)) == start->frames())
            clock.startSeconds = seconds;
    }
    return clock;
}

bool lengthFromPackets(const ProbeInfo& info)
{
    return !info.taggedDuration && (info.formatName == QLatin1String("aac") || info.formatName == QLatin1String("mp3"));
}

QStringList packetLengthArguments(const QString& file)
{
    return {"-v", "error", "-select_streams", "a:0", "-show_entries", "packet=pts_time,duration_time", "-of", "csv=p=0", file};
}

Result<void> takePacketLength(ProbeInfo& info, const ProcessResult& run, const QString& path)
{
    if (!run.succeeded())
        return Failure{FailureKind::ToolFailed,
                       QStringLiteral("%1: FFprobe could not read its length (%2)")
                           .arg(path, run.problem.isEmpty() ? run.errorOutput.trimmed() : run.problem)};
    const QStringList last = run.output.trimmed().section(QLatin1Char('\n'), -1).split(QLatin1Char(','));
    bool okStart = false;
    bool okLength = false;
    const double end = last.value(0).toDouble(&okStart) + last.value(1).toDouble(&okLength);
    if (okStart && okLength && std::isfinite(end))
        info.lengthSeconds = end;
    return {};
}

Result<QByteArray> retimeTranscript(const QByteArray& transcript, const RenderedClock& clock, RetimeFormat format)
{
    const auto cues = readCues(transcript, cueFormatOf(transcript));
    if (!cues)
        return cues.failure();
    if (cues->isEmpty())
        return Failure{FailureKind::Refused, QStringLiteral("no cue was found; a transcript is a SubRip or WebVTT file")};
    const FrameRate& rate = clock.rate;
    const double framesPerSecond = rate.isThousandOne() ? rate.nominal() * 1000.0 / 1001.0 : rate.value();
    for (const Cue& cue : cues.value()) {
        if (double(cue.endMs) / 1000.0 > clock.lengthSeconds + clock.primingSeconds + kEndSlackSeconds)
            return Failure{FailureKind::Refused,
                           QStringLiteral("line %1: the cue ends at %2, after the end of the file (%3)")
                               .arg(cue.line)
                               .arg(cueTime(cue.endMs, CueFormat::Srt))
                               .arg(cueTime(qint64(clock.lengthSeconds * 1000), CueFormat::Srt))};
    }

    QVector<RetimedCue> retimed;
    for (const Cue& cue : cues.value())
        retimed.append(
            {sourcePoint(clock, cue.startMs, framesPerSecond), sourcePoint(clock, cue.endMs, framesPerSecond), cue.text});
    for (const RetimeFileFormat& entry : kRetimeFormats) {
        if (entry.format == format)
            return entry.write(retimed, clock);
    }
    return Failure{FailureKind::Refused, QStringLiteral("unknown transcript format")};
}
