#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// How a setting's value stands in preferences.json: as its own JSON type, or (gainVol, fontsize)
// an integer written as text, as the file has always kept them.
enum class SettingForm { Native, Text };

// A setting: its key in preferences.json and, through T, its type. Read and written only through
// `Prefs::get` and `Prefs::set`, so a misspelt key does not compile and every reader of one key
// reads it the same way. Defaults and the file's order are `Prefs::defaults()`.
template <class T> struct Setting {
    const char* key;
    SettingForm form = SettingForm::Native;
    // The values it accepts; another value read from the file counts as its default. None: any.
    bool (*accepts)(const T&) = nullptr;
};

// What the settings whose values reach FFmpeg or the sliders accept.
namespace settingcheck {
bool gain(const int& db); // -10 to 30 dB, the slider's range
bool fontsize(const int& points); // 16 to 120, the slider's range
bool gop(const int& percent); // 0 to 100
bool videoSize(const QString& size); // "original" or WIDTHxHEIGHT
bool audioCodec(const QString& codec); // "AAC" or "MP3"
bool parallelRenders(const QString& jobs); // "Automatic" or a whole number from 1 to 64
} // namespace settingcheck

// Every setting of the file, in the file's order, then those written only once they are set.
namespace setting {
inline constexpr Setting<QString> version{"version"};
inline constexpr Setting<QString> FFmpeg{"FFmpeg"};
inline constexpr Setting<QString> FFprobe{"FFprobe"};
inline constexpr Setting<bool> huntirig{"huntirig"};
inline constexpr Setting<QString> presetpath{"presetpath"};
// A frame-rate text ("25", "29.97d", ...) or "0" for each clip's own rate.
inline constexpr Setting<QString> colorsystem{"colorsystem"};
inline constexpr Setting<QString> lastloc{"lastloc"};
inline constexpr Setting<QString> lastinputloc{"lastinputloc"};
inline constexpr Setting<bool> sourceSub{"sourceSub"};
inline constexpr Setting<bool> videoOut{"videoOut"};
inline constexpr Setting<int> gop{"gop", SettingForm::Native, settingcheck::gop};
inline constexpr Setting<QString> videoRes{"videoRes", SettingForm::Native, settingcheck::videoSize};
inline constexpr Setting<bool> burnIn{"burnIn"};
inline constexpr Setting<bool> retainSub{"retainSub"};
inline constexpr Setting<bool> gain{"gain"};
inline constexpr Setting<int> gainVol{"gainVol", SettingForm::Text, settingcheck::gain};
inline constexpr Setting<QString> acodec{"acodec", SettingForm::Native, settingcheck::audioCodec};
// patchlist has accessors of its own: Prefs::patchlist and Prefs::setPatch.
inline constexpr Setting<bool> reversedpatch{"reversedpatch"};
// x, y, height, width.
inline constexpr Setting<QVector<int>> mainPos{"mainPos"};
inline constexpr Setting<QVector<int>> columnwidth{"columnwidth"};
inline constexpr Setting<QString> fontfile{"fontfile"};
inline constexpr Setting<QString> bgfile{"bgfile"};
inline constexpr Setting<int> fontsize{"fontsize", SettingForm::Text, settingcheck::fontsize};
inline constexpr Setting<bool> testmodus{"testmodus"};
inline constexpr Setting<QString> bgpng{"bgpng"};
inline constexpr Setting<QStringList> videoResList{"videoResList"};
inline constexpr Setting<bool> debugmode{"debugmode"};
inline constexpr Setting<QString> prefpath{"prefpath"};

inline constexpr Setting<QString> macBuildServer{"macBuildServer"};
inline constexpr Setting<QString> winBuildServer{"winBuildServer"};
// "1", "2", "4", "8" or "Automatic".
inline constexpr Setting<QString> parallelRenders{"parallelRenders", SettingForm::Native, settingcheck::parallelRenders};
inline constexpr Setting<bool> huntltc{"huntltc"};
// Camera clips are rendered from their paired recording's sound.
inline constexpr Setting<bool> pairedSound{"pairedSound"};
} // namespace setting
