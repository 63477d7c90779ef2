#include "cliplist/savedlist.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace {

using Json = nlohmann::json;

constexpr int kFormat = 1;

std::string text(const QString& s) { return s.toStdString(); }
QString text(const Json& j) { return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString(); }

Json texts(const QStringList& list)
{
    Json out = Json::array();
    for (const QString& s : list)
        out.push_back(text(s));
    return out;
}

QStringList texts(const Json& j)
{
    QStringList out;
    if (j.is_array()) {
        for (const Json& s : j)
            out << text(s);
    }
    return out;
}

template <typename T> Json orNull(const std::optional<T>& v) { return v ? Json(*v) : Json(); }
Json orNull(const std::optional<QString>& v) { return v ? Json(text(*v)) : Json(); }

std::optional<QString> optionalText(const Json& j) { return j.is_string() ? std::optional<QString>(text(j)) : std::nullopt; }
template <typename T> std::optional<T> optionalNumber(const Json& j)
{
    return j.is_number() ? std::optional<T>(j.get<T>()) : std::nullopt;
}

// An enum from its number, or its first value where the number is out of range.
template <typename E> E enumOf(const Json& j, E last)
{
    const int v = j.is_number_integer() ? j.get<int>() : 0;
    return v >= 0 && v <= int(last) ? E(v) : E(0);
}

Json startJson(const StartTime& start)
{
    if (start.isSamples())
        return Json{{"samples", start.samples()}, {"samrate", start.samrate()}};
    if (start.isLabel())
        return Json{{"label", text(start.label())}, {"rate", start.labelRate() ? Json(text(start.labelRate()->text())) : Json()}};
    return Json();
}

StartTime startOf(const Json& j)
{
    if (!j.is_object())
        return StartTime();
    if (j.contains("samples"))
        return StartTime::ofSamples(j.value("samples", qint64(-1)), j.value("samrate", 0));
    std::optional<FrameRate> rate;
    if (j.contains("rate") && j["rate"].is_string()) {
        if (const auto known = FrameRate::fromText(text(j["rate"])))
            rate = known.value();
    }
    return StartTime::ofLabel(text(j.value("label", Json())), rate);
}

Json clipJson(const ClipItem& c)
{
    Json j{{"fullpath", text(c.fullpath)},
           {"folder", text(c.folder)},
           {"fn", text(c.fn)},
           {"ext", text(c.ext)},
           {"scene", text(c.scene)},
           {"take", text(c.take)},
           {"fps", orNull(c.fps)},
           {"creationdate", text(c.creationdate)},
           {"dateFromFile", c.dateFromFile},
           {"numchan", c.numchan},
           {"samrate", orNull(c.samrate)},
           {"duration", c.durationSamplesOrSeconds},
           {"length", c.lengthSeconds},
           {"tc", startJson(c.tc)},
           {"tcsource", int(c.tcsource)},
           {"notes", texts(c.notes)},
           {"display", c.display},
           {"state", int(c.renderState)}};
    if (c.tracklist) {
        Json tracks = Json::array();
        for (const Track& t : *c.tracklist)
            tracks.push_back({text(t.label), t.channels});
        j["tracklist"] = tracks;
    }
    if (c.details) {
        const ProbeDetails& d = *c.details;
        j["details"] = Json{{"colorsampling", text(d.colorsampling)},
                            {"codec", text(d.codec)},
                            {"interlace", text(d.interlace)},
                            {"vidbitrate", text(d.vidbitrate)},
                            {"res", text(d.res)},
                            {"range", {d.rangeStart, d.rangeEnd}},
                            {"creationtime", orNull(d.creationtime)},
                            {"originalcreationtime", orNull(d.originalcreationtime)},
                            {"reelname", orNull(d.reelname)},
                            {"variableRate", d.variableRate},
                            {"audioDelay", d.audioDelay},
                            {"timecodeChoice", texts(d.timecodeChoice)}};
    }
    const RecorderMetadata& r = c.recorder;
    Json names = Json::array();
    for (const TrackName& t : r.tracknames)
        names.push_back({t.channel, text(t.name), text(t.function)});
    j["recorder"] = Json{{"project", text(r.project)},     {"tape", text(r.tape)},       {"note", text(r.note)},
                         {"circled", orNull(r.circled)},   {"tracknames", names},        {"speedPulled", r.speedPulled},
                         {"familyUid", text(r.familyUid)}, {"totalFiles", r.totalFiles}, {"fileSetIndex", r.fileSetIndex}};
    Json children = Json::array();
    for (const ClipItem& child : c.children)
        children.push_back(clipJson(child));
    j["children"] = children;
    return j;
}

ClipItem clipOf(const Json& j)
{
    ClipItem c;
    c.fullpath = text(j.value("fullpath", Json()));
    c.folder = text(j.value("folder", Json()));
    c.fn = text(j.value("fn", Json()));
    c.ext = text(j.value("ext", Json()));
    c.scene = text(j.value("scene", Json()));
    c.take = text(j.value("take", Json()));
    c.fps = optionalText(j.value("fps", Json()));
    c.creationdate = text(j.value("creationdate", Json()));
    c.dateFromFile = j.value("dateFromFile", false);
    c.numchan = j.value("numchan", 0);
    c.samrate = optionalNumber<int>(j.value("samrate", Json()));
    c.durationSamplesOrSeconds = j.value("duration", 0.0);
    c.lengthSeconds = j.value("length", 0.0);
    c.tc = startOf(j.value("tc", Json()));
    c.tcsource = enumOf(j.value("tcsource", Json()), StartSource::Mdpm);
    c.notes = texts(j.value("notes", Json()));
    c.display = j.value("display", true);
    c.renderState = enumOf(j.value("state", Json()), RenderState::Skipped);
    if (j.contains("tracklist") && j["tracklist"].is_array()) {
        QVector<Track> tracks;
        for (const Json& t : j["tracklist"]) {
            if (t.is_array() && t.size() == 2 && t[1].is_number_integer())
                tracks << Track{text(t[0]), t[1].get<int>()};
        }
        c.tracklist = tracks;
    }
    if (j.contains("details") && j["details"].is_object()) {
        const Json& d = j["details"];
        ProbeDetails p;
        p.colorsampling = text(d.value("colorsampling", Json()));
        p.codec = text(d.value("codec", Json()));
        p.interlace = text(d.value("interlace", Json()));
        p.vidbitrate = text(d.value("vidbitrate", Json()));
        p.res = text(d.value("res", Json()));
        const Json range = d.value("range", Json());
        if (range.is_array() && range.size() == 2 && range[0].is_number() && range[1].is_number()) {
            p.rangeStart = range[0].get<double>();
            p.rangeEnd = range[1].get<double>();
        }
        p.creationtime = optionalText(d.value("creationtime", Json()));
        p.originalcreationtime = optionalText(d.value("originalcreationtime", Json()));
        p.reelname = optionalText(d.value("reelname", Json()));
        p.variableRate = d.value("variableRate", false);
        p.audioDelay = d.value("audioDelay", 0.0);
        p.timecodeChoice = texts(d.value("timecodeChoice", Json()));
        c.details = p;
    }
    const Json r = j.value("recorder", Json::object());
    if (r.is_object()) {
        c.recorder.project = text(r.value("project", Json()));
        c.recorder.tape = text(r.value("tape", Json()));
        c.recorder.note = text(r.value("note", Json()));
        if (r.contains("circled") && r["circled"].is_boolean())
            c.recorder.circled = r["circled"].get<bool>();
        for (const Json& t : r.value("tracknames", Json::array())) {
            if (t.is_array() && t.size() == 3 && t[0].is_number_integer())
                c.recorder.tracknames << TrackName{t[0].get<int>(), text(t[1]), text(t[2])};
        }
        c.recorder.speedPulled = r.value("speedPulled", false);
        c.recorder.familyUid = text(r.value("familyUid", Json()));
        c.recorder.totalFiles = r.value("totalFiles", 0);
        c.recorder.fileSetIndex = r.value("fileSetIndex", 0);
    }
    for (const Json& child : j.value("children", Json::array()))
        c.children << clipOf(child);
    return c;
}

Json pairJson(const SoundPair& p)
{
    return Json{{"camera", text(p.camera)},
                {"sound", text(p.sound)},
                {"cameraStart", text(p.cameraStart)},
                {"soundStart", text(p.soundStart)},
                {"samrate", p.samrate},
                {"overlap", p.overlapSeconds},
                {"offset", orNull(p.offsetSamples)},
                {"waveformOffset", orNull(p.waveformOffsetSamples)},
                {"confidence", p.confidence},
                {"peak", p.peak},
                {"verdict", int(p.verdict)},
                {"speedPpm", orNull(p.speedPpm)},
                {"notes", texts(p.notes)},
                {"soundRoll", text(p.soundRoll)},
                {"soundTimecode", text(p.soundTimecode)},
                {"soundTracks", texts(p.soundTracks)}};
}

SoundPair pairOf(const Json& j)
{
    SoundPair p;
    p.camera = text(j.value("camera", Json()));
    p.sound = text(j.value("sound", Json()));
    p.cameraStart = text(j.value("cameraStart", Json()));
    p.soundStart = text(j.value("soundStart", Json()));
    p.samrate = j.value("samrate", 48000);
    p.overlapSeconds = j.value("overlap", 0.0);
    p.offsetSamples = optionalNumber<qint64>(j.value("offset", Json()));
    p.waveformOffsetSamples = optionalNumber<qint64>(j.value("waveformOffset", Json()));
    p.confidence = j.value("confidence", 0.0);
    p.peak = j.value("peak", 0.0);
    p.verdict = enumOf(j.value("verdict", Json()), Verdict::WaveformOnly);
    p.speedPpm = optionalNumber<double>(j.value("speedPpm", Json()));
    p.notes = texts(j.value("notes", Json()));
    p.soundRoll = text(j.value("soundRoll", Json()));
    p.soundTimecode = text(j.value("soundTimecode", Json()));
    p.soundTracks = texts(j.value("soundTracks", Json()));
    return p;
}

void stampFiles(const ClipItem& clip, Json& files)
{
    const QFileInfo info(clip.fullpath);
    files[text(clip.fullpath)]
        = {info.exists() ? info.size() : qint64(-1), info.exists() ? info.lastModified().toMSecsSinceEpoch() : qint64(0)};
    for (const ClipItem& child : clip.children)
        stampFiles(child, files);
}

// Why a clip's file (or a file of its group) cannot be taken as it was saved, or nothing.
std::optional<QString> changed(const ClipItem& clip, const SavedList& saved)
{
    const QFileInfo info(clip.fullpath);
    const SavedList::Stamp stamp = saved.files.value(clip.fullpath);
    if (!info.exists())
        return QStringLiteral("%1: moved or removed").arg(clip.fn);
    if (info.size() != stamp.size || info.lastModified().toMSecsSinceEpoch() != stamp.modified)
        return QStringLiteral("%1: changed since").arg(clip.fn);
    for (const ClipItem& child : clip.children) {
        if (const auto why = changed(child, saved))
            return why;
    }
    return std::nullopt;
}

} // namespace

QByteArray savedListBytes(const QVector<ClipItem>& clips, const QVector<SoundPair>& pairs, bool paired, const QDateTime& at)
{
    Json list = Json::array();
    Json files = Json::object();
    for (const ClipItem& clip : clips) {
        list.push_back(clipJson(clip));
        stampFiles(clip, files);
    }
    Json pairList = Json::array();
    for (const SoundPair& pair : pairs)
        pairList.push_back(pairJson(pair));
    const Json root{{"format", kFormat}, {"saved", text(at.toUTC().toString(Qt::ISODateWithMs))},
                    {"paired", paired},  {"clips", list},
                    {"pairs", pairList}, {"files", files}};
    return QByteArray::fromStdString(root.dump(1, ' ', false, Json::error_handler_t::replace)) + '\n';
}

Result<SavedList> readSavedList(const QByteArray& bytes)
{
    const Json root = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!root.is_object() || root.value("format", 0) != kFormat || !root.value("clips", Json()).is_array())
        return Failure{FailureKind::Malformed, QStringLiteral("the saved list cannot be read")};
    SavedList saved;
    saved.savedAt = QDateTime::fromString(text(root.value("saved", Json())), Qt::ISODateWithMs);
    saved.paired = root.value("paired", false);
    for (const Json& clip : root["clips"]) {
        if (clip.is_object())
            saved.clips << clipOf(clip);
    }
    for (const Json& pair : root.value("pairs", Json::array())) {
        if (pair.is_object())
            saved.pairs << pairOf(pair);
    }
    const Json files = root.value("files", Json::object());
    if (files.is_object()) {
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (it->is_array() && it->size() == 2 && (*it)[0].is_number_integer() && (*it)[1].is_number_integer())
                saved.files.insert(QString::fromStdString(it.key()), {(*it)[0].get<qint64>(), (*it)[1].get<qint64>()});
        }
    }
    return saved;
}

RestoredList restoredList(const SavedList& saved)
{
    RestoredList restored;
    QSet<QString> gone;
    for (const ClipItem& clip : saved.clips) {
        if (const auto why = changed(clip, saved)) {
            restored.leftOut << *why;
            gone.insert(clip.fullpath);
            continue;
        }
        ClipItem back = clip;
        // Nothing renders it now: a clip kept mid-render waits again.
        if (back.renderState == RenderState::Rendering)
            back.renderState = RenderState::Waiting;
        restored.clips << back;
    }
    for (const SoundPair& pair : saved.pairs) {
        if (!gone.contains(pair.camera) && !gone.contains(pair.sound))
            restored.pairs << pair;
    }
    return restored;
}

QString restoreQuestion(const SavedList& saved)
{
    int shown = 0;
    for (const ClipItem& clip : saved.clips)
        shown += clip.display ? 1 : 0;
    const QDateTime at = saved.savedAt.toLocalTime();
    const QLocale english(QLocale::English);
    return QStringLiteral("Restore the list of %1 from %2?")
        .arg(shown == 1 ? QStringLiteral("1 clip") : QStringLiteral("%1 clips").arg(shown),
             english.toString(at, QStringLiteral("dddd HH:mm")));
}
