#include "timeline/otiowriter.h"

#include "timeline/conformplan.h"
#include "timeline/mediaurl.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

// A rate as OpenTimelineIO counts it: 24000/1001 for 23.976.
double otioRate(const FrameRate& rate)
{
    const RationalTime frame = frameDuration(rate);
    return double(frame.denominator()) / double(frame.numerator());
}

Json rationalTime(double value, double rate) { return Json{{"OTIO_SCHEMA", "RationalTime.1"}, {"rate", rate}, {"value", value}}; }

Json timeRange(double start, double duration, double rate)
{
    return Json{
        {"OTIO_SCHEMA", "TimeRange.1"}, {"duration", rationalTime(duration, rate)}, {"start_time", rationalTime(start, rate)}};
}

Json item(const char* schema, const QString& name, const Json& sourceRange)
{
    return Json{{"OTIO_SCHEMA", schema},
                {"metadata", Json::object()},
                {"name", name.toStdString()},
                {"source_range", sourceRange},
                {"effects", Json::array()},
                {"markers", Json::array()},
                {"enabled", true}};
}

Json gap(double duration, double rate) { return item("Gap.1", QString(), timeRange(0, duration, rate)); }

Json clip(const QString& name, const QString& path, const Json& sourceRange, const Json& availableRange)
{
    Json c = item("Clip.1", name, sourceRange);
    c["media_reference"] = Json{{"OTIO_SCHEMA", "ExternalReference.1"},
                                {"metadata", Json::object()},
                                {"name", name.toStdString()},
                                {"available_range", availableRange},
                                {"target_url", fileUrl(path).toStdString()}};
    return c;
}

Json track(const QString& name, const char* kind, const Json& children)
{
    Json t = item("Track.1", name, nullptr);
    t["children"] = children;
    t["kind"] = kind;
    return t;
}

Json unconfirmedMarker(double at, double rate)
{
    return Json{{"OTIO_SCHEMA", "Marker.2"},
                {"metadata", Json::object()},
                {"name", "unconfirmed"},
                {"color", "RED"},
                {"marked_range", timeRange(at, 0, rate)},
                {"comment", "placed by timecode; the sound did not confirm it"}};
}

Json cameraClip(const TimelineCamera& camera)
{
    const double rate = otioRate(camera.rate);
    const auto start = double(camera.startFrames);
    const auto length = double(camera.lengthFrames);
    Json c = clip(camera.name, camera.path, timeRange(start, length, rate), timeRange(start, length, rate));
    c["metadata"]["tollamere"]
        = Json{{"scene", camera.scene.toStdString()}, {"take", camera.take.toStdString()}, {"reel", camera.reel.toStdString()}};
    return c;
}

// A recording's clip from sample `from` (since midnight) for `used` samples, with what the pairing
// says of it.
Json soundClip(const TimelineCamera& camera, const TimelineSound& sound, double from, double used)
{
    const double rate = sound.samrate;
    Json c = clip(sound.name, sound.path, timeRange(from, used, rate),
                  timeRange(double(sound.startSamples), double(sound.lengthSamples), rate));
    Json notes = Json::array();
    for (const QString& note : sound.notes)
        notes.push_back(note.toStdString());
    std::vector<int> channels(sound.usedChannels.begin(), sound.usedChannels.end());
    std::vector<std::string> channelNames;
    for (const QString& name : sound.channelNames)
        channelNames.push_back(name.toStdString());
    c["metadata"]["tollamere"] = Json{{"verdict", sound.verdict.toStdString()},
                                      {"offset_samples", sound.offsetSamples},
                                      {"channels", channels},
                                      {"channel_names", channelNames},
                                      {"speed_ppm", sound.speedPpm ? Json(*sound.speedPpm) : Json()},
                                      {"notes", notes},
                                      {"scene", sound.scene.toStdString()},
                                      {"take", sound.take.toStdString()},
                                      {"roll", sound.roll.toStdString()}};
    if (driftsPastQuarterFrame(camera, sound)) {
        c["effects"].push_back(Json{{"OTIO_SCHEMA", "LinearTimeWarp.1"},
                                    {"metadata", Json::object()},
                                    {"name", ""},
                                    {"effect_name", "LinearTimeWarp"},
                                    {"time_scalar", 1 + *sound.speedPpm / 1e6}});
    }
    if (!sound.trusted)
        c["markers"].push_back(unconfirmedMarker(from, rate));
    return c;
}

// A recording in its own samples: the silence before it, the part heard, the rest of the camera
// clip's length.
Json soundItems(const TimelineCamera& camera, const TimelineSound& sound)
{
    const double rate = sound.samrate;
    // Every track runs exactly as long as the camera clip: the part heard ends with it at the
    // latest, and the rest is silence to its last sample, fractions of a sample included.
    const double span = camera.length().seconds() * rate;
    const double lead = std::min(double(sound.leadSamples), span);
    const double used = std::max(0.0, std::min(double(sound.usedSamples), span - lead));
    Json items = Json::array();
    if (lead > 0)
        items.push_back(gap(lead, rate));
    items.push_back(soundClip(camera, sound, double(sound.startSamples + sound.fromSample), used));
    if (const double rest = span - lead - used; rest > 0)
        items.push_back(gap(rest, rate));
    return items;
}

// A recording's track: its name, and what the recorder named its ticked channels.
QString trackName(const TimelineSound& sound)
{
    QStringList named;
    for (const QString& name : sound.channelNames) {
        if (!name.isEmpty())
            named << name;
    }
    return named.isEmpty() ? sound.name : QStringLiteral("%1 (%2)").arg(sound.name, named.join(QStringLiteral(", ")));
}

// A take of several cameras as a stack: a track for each angle, each exactly as long as the take,
// each angle after the silence or black before it.
Json takeStack(const Timeline& timeline, const TimelineTake& take)
{
    Json tracks = Json::array();
    Json names = Json::array();
    for (const TakeAngle& angle : take.angles) {
        const TimelineCamera& camera = timeline.cameras[angle.camera];
        names.push_back(angle.name.toStdString());
        Json items = Json::array();
        if (angle.isRecording()) {
            const TimelineSound& sound = camera.sounds[angle.sound];
            const double rate = sound.samrate;
            const double lead = (angle.at - take.start).seconds() * rate;
            if (lead > 0)
                items.push_back(gap(lead, rate));
            items.push_back(soundClip(camera, sound, double(sound.startSamples), double(sound.lengthSamples)));
            if (const double rest = (take.end - angle.end()).seconds() * rate; rest > 0)
                items.push_back(gap(rest, rate));
            tracks.push_back(track(trackName(sound), "Audio", items));
        } else {
            const double rate = otioRate(camera.rate);
            const double lead = (angle.at - take.start).seconds() * rate;
            if (lead > 0)
                items.push_back(gap(lead, rate));
            Json picture = cameraClip(camera);
            if (std::any_of(camera.sounds.begin(), camera.sounds.end(),
                            [](const TimelineSound& sound) { return !sound.trusted; }))
                picture["markers"].push_back(unconfirmedMarker(double(camera.startFrames), rate));
            items.push_back(picture);
            if (const double rest = (take.end - angle.end()).seconds() * rate; rest > 0)
                items.push_back(gap(rest, rate));
            tracks.push_back(track(angle.name, "Video", items));
        }
    }
    Json stack = item("Stack.1", take.name, nullptr);
    // Which angles a multicam clip made of it would show and sound, for readers that know takes.
    const TakeAngle* sound = take.soundAngle();
    stack["metadata"]["tollamere"] = Json{{"take", take.name.toStdString()},
                                          {"angles", names},
                                          {"video", take.angles.first().name.toStdString()},
                                          {"audio", (sound ? sound : &take.angles.first())->name.toStdString()}};
    stack["children"] = tracks;
    return stack;
}

// Gaps side by side as one, in the first one's rate, so a track reads as its clips and the
// silences between them.
Json mergedGaps(const Json& items)
{
    Json merged = Json::array();
    for (const Json& one : items) {
        if (one["OTIO_SCHEMA"] == "Gap.1" && !merged.empty() && merged.back()["OTIO_SCHEMA"] == "Gap.1") {
            Json& duration = merged.back()["source_range"]["duration"];
            const double rate = duration["rate"].get<double>();
            const Json& added = one["source_range"]["duration"];
            duration["value"]
                = duration["value"].get<double>() + added["value"].get<double>() / added["rate"].get<double>() * rate;
            continue;
        }
        merged.push_back(one);
    }
    return merged;
}

} // namespace

QByteArray otioOf(const Timeline& timeline)
{
    int slots = 0;
    bool cameraSound = false;
    for (const TimelineTake& take : timeline.takes) {
        const TimelineCamera& camera = timeline.cameras[take.angles.first().camera];
        if (!take.multicam()) {
            slots = std::max(slots, int(camera.sounds.size()));
            cameraSound |= camera.channels > 0;
        }
    }
    Json video = Json::array();
    Json cameraAudio = Json::array();
    std::vector<Json> audio(size_t(slots), Json::array());
    for (const TimelineTake& take : timeline.takes) {
        if (take.multicam()) {
            // The take's sound is in its stack; the day's sound tracks keep their place.
            video.push_back(takeStack(timeline, take));
            const Json silence = gap(take.length().seconds() * 48000, 48000);
            cameraAudio.push_back(silence);
            for (Json& slot : audio)
                slot.push_back(silence);
            continue;
        }
        const TimelineCamera& camera = timeline.cameras[take.angles.first().camera];
        const Json silence = gap(double(camera.lengthFrames), otioRate(camera.rate));
        video.push_back(cameraClip(camera));
        // The camera's own sound under its picture, as the other formats lay it.
        cameraAudio.push_back(camera.channels > 0 ? cameraClip(camera) : silence);
        for (int k = 0; k < slots; ++k) {
            if (k < camera.sounds.size()) {
                for (const Json& one : soundItems(camera, camera.sounds[k]))
                    audio[size_t(k)].push_back(one);
            } else {
                audio[size_t(k)].push_back(silence);
            }
        }
    }
    Json tracks = Json::array({track(QStringLiteral("V1"), "Video", video)});
    if (cameraSound)
        tracks.push_back(track(QStringLiteral("Camera sound"), "Audio", mergedGaps(cameraAudio)));
    for (int k = 0; k < slots; ++k)
        tracks.push_back(track(QStringLiteral("A%1").arg(k + 1), "Audio", mergedGaps(audio[size_t(k)])));
    Json stack = item("Stack.1", QStringLiteral("tracks"), nullptr);
    stack["children"] = tracks;
    const Json root{{"OTIO_SCHEMA", "Timeline.1"},
                    {"metadata", Json::object()},
                    {"name", timeline.name.toStdString()},
                    {"global_start_time", rationalTime(0, otioRate(timeline.rate))},
                    {"tracks", stack}};
    return QByteArray::fromStdString(root.dump(4, ' ', false, Json::error_handler_t::replace)) + '\n';
}
