#include "clips/probereader.h"

#include "base/numbertext.h"
#include "base/platform.h"
#include "base/processrunner.h"
#include "clips/renderedtags.h"
#include "clips/wavreader.h"
#include "timecode/framerate.h"
#include "timecode/timecode.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QTextCodec>

#include <cmath>

namespace {

using Json = nlohmann::json;

QString text(const Json& v) { return QString::fromStdString(v.get<std::string>()); }

// A tag's text, when the object holds the key as text. APE tags (raw AAC files) keep the case
// they were written in ("Title"), so a key that is not there as given is looked up in any case.
std::optional<QString> tag(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto tags = object.find("tags");
    if (tags == object.end() || !tags->is_object())
        return std::nullopt;
    auto value = tags->find(key);
    if (value == tags->end()) {
        const QString wanted = QString::fromLatin1(key);
        for (auto it = tags->begin(); it != tags->end(); ++it) {
            if (QString::fromStdString(it.key()).compare(wanted, Qt::CaseInsensitive) == 0) {
                value = it;
                break;
            }
        }
    }
    if (value == tags->end() || !value->is_string())
        return std::nullopt;
    return text(*value);
}

// Informational keys come as text or as numbers depending on the FFprobe version.
std::optional<QString> anyText(const Json& object, const char* key)
{
    const auto value = object.find(key);
    if (value == object.end())
        return std::nullopt;
    if (value->is_string())
        return text(*value);
    if (value->is_number_integer())
        return QString::number(value->get<long long>());
    if (value->is_number())
        return shortestText(value->get<double>());
    return std::nullopt;
}

std::optional<int> wholeNumber(const Json& object, const char* key)
{
    const auto value = object.find(key);
    if (value == object.end() || !value->is_number_integer())
        return std::nullopt;
    const auto n = value->get<long long>();
    if (n < 0 || n > 1000000)
        return std::nullopt;
    return int(n);
}

double round3(double x) { return QString::number(x, 'f', 3).toDouble(); }

// FFprobe's "N/D" as a number; none for another form or a denominator of 0.
std::optional<double> ratioOf(const QString& fraction)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]+)/([0-9]+)$"));
    const auto match = form.match(fraction);
    if (!match.hasMatch())
        return std::nullopt;
    bool okN = false;
    bool okD = false;
    const double n = match.captured(1).toDouble(&okN);
    const double d = match.captured(2).toDouble(&okD);
    if (!okN || !okD || d == 0)
        return std::nullopt;
    return n / d;
}

// A stream's rate field as a number; none for "0/0" or anything else.
std::optional<double> fractionValue(const Json& object, const char* key)
{
    const auto value = object.find(key);
    if (value == object.end() || !value->is_string())
        return std::nullopt;
    const auto ratio = ratioOf(text(*value));
    return ratio && *ratio > 0 ? ratio : std::nullopt;
}

struct StreamRate {
    QString text;
    bool variable = false;
};

// An MXF stream's time base is its edit rate, the rate its frames are counted at.
std::optional<FrameRate> editRate(const Json& stream)
{
    const auto base = stream.find("time_base");
    if (base == stream.end() || !base->is_string())
        return std::nullopt;
    const auto seconds = ratioOf(text(*base));
    if (!seconds || *seconds <= 0)
        return std::nullopt;
    return FrameRate::knownNear(1.0 / *seconds, 0.005);
}

// A video stream's rate. FFprobe's r_frame_rate is the finest step of the stream's clock: for a
// stream coded as separate fields the field rate, for a variable-rate stream a multiple of every
// rate in it. Where the average differs from it by more than 1%: an MXF file's edit rate decides
// (field-coded XAVC lists its frame rate and half of it as the average); else an interlaced
// stream listing twice its average is coded as fields and takes the average; else the clock's
// step is the rate when it is a known one (a phone that drops frames), or the average snapped
// to the nearest known rate, and the rate is flagged variable.
std::optional<StreamRate> streamRate(const Json& stream, bool mxf)
{
    const auto rate = stream.find("r_frame_rate");
    if (rate == stream.end() || !rate->is_string())
        return std::nullopt;
    const auto fps = probeRateText(text(*rate));
    if (!fps)
        return std::nullopt;
    const auto real = fractionValue(stream, "r_frame_rate");
    const auto average = fractionValue(stream, "avg_frame_rate");
    if (!real || !average || std::fabs(*real - *average) <= 0.01 * *average)
        return StreamRate{*fps, false};
    if (const auto edit = mxf ? editRate(stream) : std::nullopt)
        return StreamRate{edit->text(), false};
    const auto order = stream.find("field_order");
    const bool interlaced = order != stream.end() && order->is_string() && *order != "progressive" && *order != "unknown";
    if (interlaced && std::fabs(*real - 2 * *average) <= 0.01 * *average)
        return StreamRate{*probeRateText(text(stream.at("avg_frame_rate"))), false};
    // A stream at under half its time base's rate and far from every known rate (a thermal
    // camera's 7.4 pictures a second on a 23.976 base) runs at its average, as does one far from
    // every known rate on a time base that is no rate.
    const FrameRate nearest = FrameRate::nearestKnown(*average);
    const bool farFromKnown = std::fabs(nearest.value() - *average) > 0.1 * *average;
    const StreamRate own{probeRateText(text(stream.at("avg_frame_rate"))).value_or(*fps), true};
    if (farFromKnown && *average < 0.5 * *real)
        return own;
    if (const auto known = FrameRate::knownNear(*real, 0.005))
        return StreamRate{known->text(), true};
    return farFromKnown ? own : StreamRate{nearest.text(), true};
}

} // namespace

QStringList probeArguments(const QString& fullpath)
{
    return {"-hide_banner", "-v", "error", "-print_format", "json", "-show_format", "-show_streams", fullpath};
}

QByteArray probeRequest(const QString& fullpath) { return QByteArray::fromStdString(Json(fullpath.toStdString()).dump()); }

std::optional<QString> probeRateText(const QString& rFrameRate)
{
    const auto ratio = ratioOf(rFrameRate);
    if (!ratio)
        return std::nullopt;
    // By value: 120.0 is not 119.88, and 240 is not 24; 30000/1001 is the known 29.97.
    const double rate = *ratio;
    if (const auto known = FrameRate::knownNear(rate, 0.005))
        return known->text();
    return shortestText(round3(rate));
}

namespace {

// The places FFprobe's answer shows a start: a container tag, the first video, data and audio
// streams' with a timecode tag, and the picture timing of an H.264 stream (the prober's own).
// A timecode tag; "NA" is some writers' word for none.
std::optional<QString> timecodeTag(const Json& object)
{
    const auto timecode = tag(object, "timecode");
    return timecode == QStringLiteral("NA") ? std::nullopt : timecode;
}

void findStarts(StartPlaces& places, const Json& doc, const Json& format, const Json& streams)
{
    places.set(StartPlace::Container, timecodeTag(format));
    for (const Json& stream : streams) {
        if (!stream.is_object())
            continue;
        const auto type = stream.find("codec_type");
        if (type == stream.end() || !type->is_string())
            continue;
        const StartPlace place = *type == "video" ? StartPlace::VideoTrack
            : *type == "data"                     ? StartPlace::DataTrack
                                                  : StartPlace::AudioTrack;
        if ((*type == "video" || *type == "data" || *type == "audio") && !places.at(place))
            places.set(place, timecodeTag(stream));
    }
    if (const auto pack = doc.find("mdpm_timecode"); pack != doc.end() && pack->is_string())
        places.set(StartPlace::CameraPack, text(*pack));
    if (const auto sei = doc.find("sei_timecode"); sei != doc.end() && sei->is_string())
        places.set(StartPlace::PictureTiming, text(*sei));
}

// A file this program rendered: the start it was tagged with, in its container. True when its
// tags are whole.
bool takeRenderedTags(ProbeInfo& info, const Json& format)
{
    const auto read = readRenderedTags(tag(format, "title"), tag(format, "album"), tag(format, "artist"));
    if (!read)
        return false;
    info.starts.set(StartPlace::RenderedTags, read->start);
    info.renderedHere = read->complete;
    info.taggedRate = read->rate;
    info.taggedDuration = read->duration;
    return read->complete;
}

// The container's length; false when it names none (an elementary stream such as a raw .m2v).
Result<bool> takeContainerLength(ProbeInfo& info, const Json& format, const Json& streams)
{
    const auto duration = format.find("duration");
    if (duration == format.end() || !duration->is_string()) {
        if (streams.empty())
            return Failure{FailureKind::Malformed, QStringLiteral("FFprobe gave no duration")};
        return false;
    }
    bool ok = false;
    info.lengthSeconds = text(*duration).toDouble(&ok);
    if (!ok || !std::isfinite(info.lengthSeconds))
        return Failure{FailureKind::Malformed, QStringLiteral("FFprobe's duration \"%1\" is not a number").arg(text(*duration))};
    return true;
}

// The recording date and time a QuickTime file names for itself; true when it gave a time.
bool takeQuickTimeDate(ProbeInfo& info, const Json& format)
{
    const auto created = tag(format, "com.apple.quicktime.creationdate");
    if (!created)
        return false;
    info.creationdate = created->section(QLatin1Char('T'), 0, 0);
    if (!created->contains(QLatin1Char('T')))
        return false;
    QString time = created->section(QLatin1Char('T'), 1, 1);
    if (time.contains(QLatin1Char('+')))
        time = time.section(QLatin1Char('+'), 0, 0);
    else if (time.contains(QLatin1Char('-')))
        time = time.section(QLatin1Char('-'), 0, 0);
    else
        time = time.left(8);
    info.details.creationtime = info.details.originalcreationtime = time + QStringLiteral(":00");
    return true;
}

std::optional<double> startTime(const Json& stream)
{
    const auto start = anyText(stream, "start_time");
    bool ok = false;
    const double seconds = start ? start->toDouble(&ok) : 0;
    return ok && std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
}

// Cover art in an MP3 or M4A is listed as a video stream; it is a picture, not video.
bool attachedPicture(const Json& stream)
{
    const auto disposition = stream.find("disposition");
    return disposition != stream.end() && disposition->is_object() && disposition->contains("attached_pic")
        && (*disposition)["attached_pic"].is_number() && (*disposition)["attached_pic"].get<double>() != 0;
}

// A rate as listed: a label with ";" counts drop-frame where the rate can (29.97 and 59.94).
QString rateForLabel(const QString& rate, const QString& label)
{
    const auto value = FrameRate::fromText(rate);
    return value ? value->forLabel(label).text() : rate;
}

// Reads FFprobe's description stream by stream into a clip's probe information.
class StreamReading {
public:
    StreamReading(ProbeInfo& info, bool tagged, bool dateFound) : info_(info), tagged_(tagged), dateFound_(dateFound) {}

    Result<void> take(const Json& stream)
    {
        if (!stream.is_object())
            return Failure{FailureKind::Malformed, QStringLiteral("FFprobe listed a stream that is not an object")};
        const auto type = stream.find("codec_type");
        if (type == stream.end() || !type->is_string())
            return Failure{FailureKind::Malformed, QStringLiteral("FFprobe listed a stream without a type")};
        takeDateAndReel(stream);
        if (attachedPicture(stream))
            return {};
        if (*type == "video" && !videoStart_)
            videoStart_ = startTime(stream);
        if (*type == "audio" && !audioStart_) {
            audioStart_ = startTime(stream);
            info_.audioStartSeconds = audioStart_;
            info_.audioSampleRate = anyText(stream, "sample_rate").value_or(QString()).toInt();
        }
        if (*type == "video" && !info_.fps)
            return takeVideo(stream);
        if (*type == "audio")
            return takeAudio(stream);
        if (*type == "data" && !timecodeRate_ && tag(stream, "timecode")) {
            // A QuickTime timecode track counts frames at the rate of the picture it was made for.
            if (const auto average = stream.find("avg_frame_rate"); average != stream.end() && average->is_string())
                timecodeRate_ = probeRateText(text(*average));
        }
        return {};
    }

    // What the streams leave to the end: a rate for a file without a picture (its timecode
    // track's, else the rate this program tagged) and the sound's delay after the picture.
    void finish()
    {
        if (!info_.fps && timecodeRate_ && !info_.taggedRate)
            info_.fps = rateForLabel(*timecodeRate_, info_.tc);
        if (!info_.fps && info_.taggedRate)
            info_.fps = info_.taggedRate;
        if (videoStart_ && audioStart_)
            info_.details.audioDelay = *audioStart_ - *videoStart_;
    }

private:
    void takeDateAndReel(const Json& stream)
    {
        if (!dateFound_) {
            if (const auto created = tag(stream, "creation_time")) {
                info_.creationdate = created->section(QLatin1Char('T'), 0, 0);
                if (created->contains(QLatin1Char('T'))) {
                    const QString time = created->section(QLatin1Char('T'), 1).section(QLatin1Char('.'), 0, 0);
                    info_.details.creationtime = info_.details.originalcreationtime = time + QStringLiteral(":00");
                    dateFound_ = true;
                }
            }
        }
        // QuickTime and MXF keep the reel with the timecode track; the container may name it too.
        if (const auto reel = tag(stream, "reel_name"); reel && !info_.details.reelname)
            info_.details.reelname = reel;
    }

    void takePictureDetails(const Json& stream)
    {
        const auto pixFmt = anyText(stream, "pix_fmt");
        info_.details.colorsampling = pixFmt.value_or(QStringLiteral("Unknown"));
        if (pixFmt)
            info_.details.codec = *pixFmt;
        if (const auto order = anyText(stream, "field_order"))
            info_.details.interlace = *order;
        if (const auto bitrate = anyText(stream, "bit_rate"))
            info_.details.vidbitrate = *bitrate;
        const auto width = anyText(stream, "width");
        const auto height = anyText(stream, "height");
        if (width && height)
            info_.details.res = *width + QLatin1Char('x') + *height;
    }

    Result<void> takeVideo(const Json& stream)
    {
        const auto index = wholeNumber(stream, "index");
        if (!index)
            return Failure{FailureKind::Malformed, QStringLiteral("FFprobe listed a video stream without an index")};
        info_.tracklist.append({QStringLiteral("0:%1").arg(*index), 0});
        info_.videoCodec = anyText(stream, "codec_name").value_or(QString());
        takePictureDetails(stream);
        const auto rate = streamRate(stream, info_.formatName.split(QLatin1Char(',')).contains(QLatin1String("mxf")));
        if (!rate)
            return {};
        info_.details.variableRate = rate->variable;
        // The tags of a file this program rendered name its rate and drop-frame mode themselves.
        info_.fps = tagged_ && info_.taggedRate ? *info_.taggedRate : rateForLabel(rate->text, info_.tc);
        const auto listed = FrameRate::fromText(*info_.fps);
        if (const auto start = listed ? Timecode::fromText(listed.value(), info_.tc) : Result<Timecode>(listed.failure())) {
            info_.details.rangeStart = round3(start->secs());
            info_.details.rangeEnd = round3(info_.details.rangeStart + info_.lengthSeconds);
        }
        return {};
    }

    Result<void> takeAudio(const Json& stream)
    {
        const auto index = wholeNumber(stream, "index");
        const auto channels = wholeNumber(stream, "channels");
        if (!index || !channels)
            return Failure{FailureKind::Malformed,
                           QStringLiteral("FFprobe listed an audio stream without an index or channel count")};
        info_.tracklist.append({QStringLiteral("0:%1").arg(*index), *channels});
        info_.numchan += *channels;
        return {};
    }

    ProbeInfo& info_;
    const bool tagged_;
    bool dateFound_;
    std::optional<QString> timecodeRate_;
    std::optional<double> videoStart_;
    std::optional<double> audioStart_;
};

// Without a length in its container, the longest stream's tells; else the clip has none.
void takeLongestStream(ProbeInfo& info, const Json& streams)
{
    for (const Json& stream : streams) {
        bool ok = false;
        const double seconds = anyText(stream, "duration").value_or(QString()).toDouble(&ok);
        if (ok && std::isfinite(seconds) && seconds > info.lengthSeconds)
            info.lengthSeconds = seconds;
    }
}

// What the scan's prober read from an MPEG-2 stream's group-of-pictures headers, and the length a
// raw AAC file Tollamere rendered was tagged with (FFprobe estimates it from the first frames).
void takeCountedLength(ProbeInfo& info, const Json& doc)
{
    if (const auto gop = doc.find("gop_timecode"); gop != doc.end() && gop->is_string())
        info.gopTimecode = text(*gop);
    if (const auto frames = doc.find("gop_frames"); frames != doc.end() && frames->is_number_integer())
        info.gopFrames = frames->get<qint64>();
    // A raw AAC or MP3 file Tollamere rendered: its encoder's delay and padding are not the clip's.
    const bool raw = info.formatName == QLatin1String("aac") || info.formatName == QLatin1String("mp3");
    if (raw && info.renderedHere && info.taggedRate && info.taggedDuration) {
        const auto tagged = FrameRate::fromText(*info.taggedRate);
        if (const auto length
            = tagged ? Timecode::fromText(tagged.value(), *info.taggedDuration) : Result<Timecode>(tagged.failure()))
            info.lengthSeconds = length->secs();
    }
}

} // namespace

Result<ProbeInfo> parseProbeJson(const QByteArray& json)
{
    const Json doc = Json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return Failure{FailureKind::Malformed, QStringLiteral("FFprobe's answer is not JSON")};
    const auto format = doc.find("format");
    if (format == doc.end() || !format->is_object())
        return Failure{FailureKind::Malformed, QStringLiteral("FFprobe found no container format")};
    const auto streams = doc.find("streams");
    if (streams == doc.end() || !streams->is_array())
        return Failure{FailureKind::Malformed, QStringLiteral("FFprobe listed no streams")};

    ProbeInfo info;
    findStarts(info.starts, doc, *format, *streams);
    if (const auto reel = tag(*format, "reel_name"))
        info.details.reelname = reel;
    const bool tagged = takeRenderedTags(info, *format);
    if (const auto reference = tag(*format, "time_reference")) {
        bool ok = false;
        const qint64 samples = reference->toLongLong(&ok);
        if (ok && samples >= 0)
            info.timeReference = samples;
    }
    if (const auto taken = info.starts.taken()) {
        info.tc = taken->label;
        info.tcsource = sourceOf(taken->place);
    }
    if (const auto name = format->find("format_name"); name != format->end() && name->is_string())
        info.formatName = text(*name);
    const auto containerLength = takeContainerLength(info, *format, *streams);
    if (!containerLength)
        return containerLength.failure();
    StreamReading reading(info, tagged, takeQuickTimeDate(info, *format));
    for (const Json& stream : *streams) {
        if (const auto taken = reading.take(stream); !taken)
            return taken.failure();
    }
    reading.finish();
    // An AVCHD camera's own record of when it recorded, where the container holds none.
    if (const auto recorded = doc.find("mdpm_recorded"); recorded != doc.end() && recorded->is_string()) {
        const QString when = text(*recorded);
        info.creationdate = when.section(QLatin1Char('T'), 0, 0);
        info.details.creationtime = info.details.originalcreationtime = when.section(QLatin1Char('T'), 1) + QStringLiteral(":00");
    }
    if (!containerLength.value())
        takeLongestStream(info, *streams);
    takeCountedLength(info, doc);
    return info;
}

Result<ProbeInfo> getFFinfo(const QString& ffprobe, const QString& fullpath)
{
    return probeInfoFrom(fullpath, runProgram(ffprobe, probeArguments(programPath(currentPlatform(), fullpath))));
}

Result<ProbeInfo> probeInfoFrom(const QString& fullpath, const ProcessResult& run, const QString& by)
{
    if (!run.finished())
        return Failure{FailureKind::ToolFailed,
                       QStringLiteral("%1: %2 could not describe it (%3)").arg(fullpath, by, run.problem)};
    const QByteArray output = run.output.toUtf8();
    // The scan's own prober says why it could not open a file.
    const Json answer = Json::parse(output.constData(), output.constData() + output.size(), nullptr, false);
    if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
        return Failure{FailureKind::Unreadable,
                       QStringLiteral("%1: it cannot be read (%2)").arg(fullpath, text(answer["error"]))};
    auto info = parseProbeJson(output);
    if (!info) {
        const QString said = run.errorOutput.trimmed().section(QLatin1Char('\n'), -1);
        return Failure{
            info.errorKind(),
            QStringLiteral("%1: %2%3")
                .arg(fullpath, info.error(), said.isEmpty() ? QString() : QStringLiteral(" (") + said + QLatin1Char(')'))};
    }
    return info;
}
