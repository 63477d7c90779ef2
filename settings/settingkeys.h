#pragma once

#include "base/platform.h"

#include <QString>
#include <QStringList>
#include <QVector>

// How a setting's value stands in preferences.json: as its own JSON type; an integer written as
// text (gainVol, fontsize); or a flag whose default a fresh file keeps as the number 0 or 1
// (sourceSub, videoOut, ...), as the file has always kept them.
enum class SettingForm { Native, Text, Number };

// When a setting is written: in every fresh file, or (settings newer than the file's layout, and
// the download servers) only once it is set, at the end, so an older file loads as it is.
enum class SettingWritten { Always, OnceSet };

// What a default that is looked up depends on: where the program runs and its settings folder.
struct SettingPlace {
    Platform platform = Platform::Other;
    QString folder; // the settings folder, in the platform's native form
    QString version;
};

// A setting's default as its declaration writes it. Texts may be looked up where the program runs
// (the tool paths, the settings folder's files); lists are empty; patchlist has channels 1 and 2.
template <class T> struct SettingDefault;
template <> struct SettingDefault<bool> {
    bool value = false;
};
template <> struct SettingDefault<int> {
    int value = 0;
};
template <> struct SettingDefault<QString> {
    const char* text = "";
    QString (*lookUp)(const SettingPlace&) = nullptr;
};
template <> struct SettingDefault<QVector<int>> {
};
template <> struct SettingDefault<QStringList> {
};
template <> struct SettingDefault<QVector<bool>> {
};

// A setting: its key in preferences.json, its type T, its default and, where its values reach
// FFmpeg or a slider, what it accepts (another value read from the file counts as its default).
// Read and written only through `Prefs::get` and `Prefs::set`, so a misspelt key does not compile
// and every reader of one key reads it the same way. `settingList` holds them in the file's order.
template <class T> struct Setting {
    const char* key;
    SettingDefault<T> fallback{};
    SettingForm form = SettingForm::Native;
    bool (*accepts)(const T&) = nullptr;
    SettingWritten written = SettingWritten::Always;
};

// What the settings whose values reach FFmpeg or the sliders accept.
namespace settingcheck {
bool gain(const int& db); // -10 to 30 dB, the slider's range
bool fontsize(const int& points); // 16 to 120, the slider's range
bool gop(const int& percent); // 0 to 100
bool videoSize(const QString& size); // "original" or WIDTHxHEIGHT
bool audioCodec(const QString& codec); // "AAC" or "MP3"
bool parallelRenders(const QString& jobs); // "Automatic" or a whole number from 1 to 64
// The window's place: x and y within a million pixels of the origin, a height and width from 1
// to 100,000 (a place on some screen is found where it opens); none stored is fine too.
bool windowPlace(const QVector<int>& place);
bool windowScale(const int& percent); // 25 to 400, or 0 for none stored
bool recentFolders(const QStringList& folders); // at most five, none over 4,096 characters
} // namespace settingcheck

// Defaults looked up where the program runs.
namespace settingdefault {
QString version(const SettingPlace& place);
// FFmpeg and FFprobe: on macOS in /Applications, on Windows in the settings folder's FFmpeg
// folder, elsewhere the system's own on PATH, else in that folder.
QString ffmpeg(const SettingPlace& place);
QString ffprobe(const SettingPlace& place);
QString folder(const SettingPlace& place);
QString font(const SettingPlace& place); // courbd.ttf in the settings folder
QString background(const SettingPlace& place); // bg.png in the settings folder
} // namespace settingdefault

// Every setting of the file, in the file's order, then those written only once they are set.
namespace setting {
using W = SettingWritten;
using F = SettingForm;
inline constexpr Setting<QString> version{"version", {"", settingdefault::version}};
inline constexpr Setting<QString> FFmpeg{"FFmpeg", {"", settingdefault::ffmpeg}};
inline constexpr Setting<QString> FFprobe{"FFprobe", {"", settingdefault::ffprobe}};
inline constexpr Setting<bool> huntirig{"huntirig"};
inline constexpr Setting<QString> presetpath{"presetpath", {"", settingdefault::folder}};
// A frame-rate text ("25", "29.97d", ...) or "0" for each clip's own rate.
inline constexpr Setting<QString> colorsystem{"colorsystem", {"25"}};
inline constexpr Setting<QString> lastloc{"lastloc"};
inline constexpr Setting<QString> lastinputloc{"lastinputloc"};
inline constexpr Setting<bool> sourceSub{"sourceSub", {true}, F::Number};
inline constexpr Setting<bool> videoOut{"videoOut", {false}, F::Number};
inline constexpr Setting<int> gop{"gop", {100}, F::Native, settingcheck::gop};
inline constexpr Setting<QString> videoRes{"videoRes", {"1280x720"}, F::Native, settingcheck::videoSize};
inline constexpr Setting<bool> burnIn{"burnIn", {false}, F::Number};
inline constexpr Setting<bool> retainSub{"retainSub", {false}, F::Number};
inline constexpr Setting<bool> gain{"gain", {false}, F::Number};
inline constexpr Setting<int> gainVol{"gainVol", {9}, F::Text, settingcheck::gain};
inline constexpr Setting<QString> acodec{"acodec", {"AAC"}, F::Native, settingcheck::audioCodec};
// Sixteen flags, channel 1 first; read through Prefs::patchlist and written through setPatch.
inline constexpr Setting<QVector<bool>> patchlist{"patchlist"};
inline constexpr Setting<bool> reversedpatch{"reversedpatch"};
// x, y, height, width.
inline constexpr Setting<QVector<int>> mainPos{"mainPos", {}, F::Native, settingcheck::windowPlace};
inline constexpr Setting<QVector<int>> columnwidth{"columnwidth"};
inline constexpr Setting<QString> fontfile{"fontfile", {"", settingdefault::font}};
inline constexpr Setting<QString> bgfile{"bgfile", {"", settingdefault::background}};
inline constexpr Setting<int> fontsize{"fontsize", {36}, F::Text, settingcheck::fontsize};
inline constexpr Setting<bool> testmodus{"testmodus", {false}, F::Number};
inline constexpr Setting<QString> bgpng{"bgpng"};
inline constexpr Setting<QStringList> videoResList{"videoResList"};
inline constexpr Setting<bool> debugmode{"debugmode"};
inline constexpr Setting<QString> prefpath{"prefpath", {}, F::Native, nullptr, W::OnceSet};

inline constexpr Setting<QString> macBuildServer{"macBuildServer", {"https://evermeet.cx"}, F::Native, nullptr, W::OnceSet};
inline constexpr Setting<QString> winBuildServer{"winBuildServer", {"https://www.gyan.dev"}, F::Native, nullptr, W::OnceSet};
// "1", "2", "4", "8" or "Automatic".
inline constexpr Setting<QString> parallelRenders{
    "parallelRenders", {"Automatic"}, F::Native, settingcheck::parallelRenders, W::OnceSet};
inline constexpr Setting<bool> huntltc{"huntltc", {false}, F::Native, nullptr, W::OnceSet};
// Camera clips are rendered from their paired recording's sound.
inline constexpr Setting<bool> pairedSound{"pairedSound", {false}, F::Native, nullptr, W::OnceSet};
// The screen's scale in percent when mainPos was stored: a size stored at scale 2 is twice as
// many pixels at scale 1.
inline constexpr Setting<int> mainPosScale{"mainPosScale", {0}, F::Native, settingcheck::windowScale, W::OnceSet};
// A timeline lays the cameras of a take as one multicam clip.
inline constexpr Setting<bool> timelineTakes{"timelineTakes", {true}, F::Native, nullptr, W::OnceSet};
// A timeline export writes copies of drifting recordings conformed to their cameras' clocks.
inline constexpr Setting<bool> conformSound{"conformSound", {false}, F::Native, nullptr, W::OnceSet};
// Output folders chosen before, the latest first.
inline constexpr Setting<QStringList> recentOutputs{"recentOutputs", {}, F::Native, settingcheck::recentFolders, W::OnceSet};
} // namespace setting
