#include "settings/settinglist.h"

namespace {

using Record = nlohmann::ordered_json;

Record defaultJson(const Setting<bool>& s, const SettingPlace&)
{
    // A true default in Number form becomes 1; in any other form it stays a JSON true.
    return s.form == SettingForm::Number ? Record(s.fallback.value ? 1 : 0) : Record(s.fallback.value);
}

Record defaultJson(const Setting<int>& s, const SettingPlace&)
{
    return s.form == SettingForm::Text ? Record(std::to_string(s.fallback.value)) : Record(s.fallback.value);
}

Record defaultJson(const Setting<QString>& s, const SettingPlace& place)
{
    // A lookUp function wins over the fixed text and runs only when a record is built, as it needs
    // the place.
    return s.fallback.lookUp ? Record(s.fallback.lookUp(place).toStdString()) : Record(s.fallback.text);
}

Record defaultJson(const Setting<QVector<int>>&, const SettingPlace&) { return Record::array(); }
Record defaultJson(const Setting<QStringList>&, const SettingPlace&) { return Record::array(); }

// Channels 1 and 2 ticked, as a new user's two-channel recorder needs.
Record defaultJson(const Setting<QVector<bool>>&, const SettingPlace&)
{
    Record flags = Record::array();
    for (int channel = 1; channel <= 16; ++channel)
        flags.push_back(channel <= 2);
    return flags;
}

template <class T> SettingEntry entry(const Setting<T>& s)
{
    return {s.key, s.written, [s](const SettingPlace& place) { return defaultJson(s, place); }};
}

} // namespace

const std::vector<SettingEntry>& settingList()
{
    using namespace setting;
    static const std::vector<SettingEntry> list = {
        entry(version),
        entry(FFmpeg),
        entry(FFprobe),
        entry(huntirig),
        entry(presetpath),
        entry(colorsystem),
        entry(lastloc),
        entry(lastinputloc),
        entry(sourceSub),
        entry(videoOut),
        entry(gop),
        entry(videoRes),
        entry(burnIn),
        entry(retainSub),
        entry(gain),
        entry(gainVol),
        entry(acodec),
        entry(patchlist),
        entry(reversedpatch),
        entry(mainPos),
        entry(columnwidth),
        entry(fontfile),
        entry(bgfile),
        entry(fontsize),
        entry(testmodus),
        entry(bgpng),
        entry(videoResList),
        entry(debugmode),
        entry(prefpath),
        entry(macBuildServer),
        entry(winBuildServer),
        entry(parallelRenders),
        entry(huntltc),
        entry(pairedSound),
        entry(mainPosScale),
        entry(recentOutputs),
        entry(timelineTakes),
        entry(conformSound),
    };
    return list;
}

Record defaultRecord(const SettingPlace& place, bool freshOnly)
{
    // A default-made Record is null; starting from an object gives {} even if no entry qualifies.
    Record record = Record::object();
    for (const SettingEntry& s : settingList()) {
        if (!freshOnly || s.written == SettingWritten::Always)
            record[s.key] = s.fallback(place);
    }
    return record;
}
