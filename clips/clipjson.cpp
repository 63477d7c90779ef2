#include "clips/clipjson.h"

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

} // namespace

nlohmann::ordered_json clipToJson(const ClipItem& clip)
{
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["fullpath"] = utf8(clip.fullpath);
    j["folder"] = utf8(clip.folder);
    j["fn"] = utf8(clip.fn);
    j["ext"] = utf8(clip.ext);
    j["scene"] = utf8(clip.scene);
    j["take"] = utf8(clip.take);
    if (clip.fps)
        j["fps"] = utf8(*clip.fps);
    else
        j["fps"] = -1;
    j["creationdate"] = utf8(clip.creationdate);
    j["numchan"] = clip.numchan;
    if (clip.samrate)
        j["samrate"] = *clip.samrate;
    j["dur"] = clip.durationSamplesOrSeconds;
    j["length"] = clip.lengthSeconds;
    if (clip.tc.isLabel())
        j["tc"] = utf8(clip.tc.label());
    else
        j["tc"] = clip.tc.isSamples() ? clip.tc.samples() : qint64(-1);
    if (clip.tracklist) {
        auto tracks = nlohmann::ordered_json::array();
        for (const Track& t : *clip.tracklist)
            tracks.push_back({utf8(t.label), t.channels});
        j["tracklist"] = tracks;
    }
    auto children = nlohmann::ordered_json::array();
    for (const ClipItem& child : clip.children)
        children.push_back(clipToJson(child));
    j["children"] = children;
    j["display"] = clip.display;
    j["render_done"] = clip.renderState == RenderState::Done;
    if (clip.details) {
        const ProbeDetails& d = *clip.details;
        j["colorsampling"] = utf8(d.colorsampling);
        j["codec"] = utf8(d.codec);
        j["interlace"] = utf8(d.interlace);
        j["vidbitrate"] = utf8(d.vidbitrate);
        j["res"] = utf8(d.res);
        j["range"] = {d.rangeStart, d.rangeEnd};
        j["BUrange"] = {d.rangeStart, d.rangeEnd};
        if (d.creationtime)
            j["creationtime"] = utf8(*d.creationtime);
        if (d.originalcreationtime)
            j["originalcreationtime"] = utf8(*d.originalcreationtime);
        if (d.reelname)
            j["reelname"] = utf8(*d.reelname);
    }
    // Fields added later come last, so readers of the older record find it unchanged.
    j["tcsource"] = utf8(startSourceWord(clip.tcsource));
    if (clip.details && clip.details->variableRate)
        j["variablerate"] = true;
    if (clip.details && !clip.details->timecodeChoice.isEmpty())
        j["tcchoice"] = utf8(clip.details->timecodeChoice.join(QStringLiteral("; ")));
    const RecorderMetadata& r = clip.recorder;
    if (!r.project.isEmpty())
        j["project"] = utf8(r.project);
    if (!r.tape.isEmpty())
        j["tape"] = utf8(r.tape);
    if (!r.note.isEmpty())
        j["note"] = utf8(r.note);
    if (r.circled)
        j["circled"] = *r.circled;
    if (!r.tracknames.isEmpty()) {
        auto names = nlohmann::ordered_json::array();
        for (const TrackName& t : r.tracknames)
            names.push_back({{"channel", t.channel}, {"name", utf8(t.name)}, {"function", utf8(t.function)}});
        j["tracknames"] = names;
    }
    if (!clip.notes.isEmpty()) {
        auto notes = nlohmann::ordered_json::array();
        for (const QString& n : clip.notes)
            notes.push_back(utf8(n));
        j["notes"] = notes;
    }
    return j;
}
