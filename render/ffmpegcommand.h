#pragma once

#include "base/platform.h"
#include "base/result.h"
#include "clips/clipitem.h"
#include "clips/soundpair.h"
#include "render/channelpatch.h"
#include "settings/prefs.h"
#include "timecode/framerate.h"

#include <QHash>

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The settings a render command reads, taken anew for every clip.
struct RenderSettings {
    // The list's rate; "same as source" for each clip's own.
    FrameRate listRate = FrameRate::byDefault();
    bool gain = false;
    int gainVol = 9; // dB
    bool burnIn = false;
    int fontsize = 36;
    bool videoOut = false;
    QString videoRes = QStringLiteral("1280x720");
    int gop = 100;
    QString bgfile;
    QString acodec = QStringLiteral("AAC");
    bool retainSub = false;
    QString lastloc;
    QString lastinputloc;
    bool testmodus = false;
    QVector<bool> patchlist = QVector<bool>(16, false);
    bool reversedpatch = false;
    QString ffmpeg;
    QString ffprobe;
    // The scan's own prober, which describes existing outputs before FFprobe does.
    QString probeWorker;
    // Existing outputs the run must not replace (not made by Tollamere, and not to be replaced).
    QStringList keepOutputs;
    // The user chose to keep them (the window's question): their clips are skipped, not failed.
    bool skipKeptOutputs = false;
    // Clips with fewer channels than the highest ticked one: the run is refused, or they fail,
    // render from the ticked channels they have, or are left out (skipped).
    enum class ShortChannels { Refuse, Fail, Available, LeaveOut };
    ShortChannels shortChannels = ShortChannels::Refuse;
    // A camera clip's audio file is made from its paired recording (by the camera's full path);
    // one without a pair keeps its own sound. A movie keeps the camera's sound.
    bool pairedSound = false;
    QHash<QString, PairedSound> pairedSounds;
    Platform platform = currentPlatform();
};
RenderSettings renderSettingsFrom(const Prefs& prefs, Platform platform);

// An output rate and how FFmpeg names it.
struct OutputRate {
    FrameRate rate; // 23.976, 24, 25, 29.97 (drop-frame or not) or 30
    QString ffmpegRate; // "24000/1001", "24", "25", "30000/1001", "30"
};
// The double rates are halved; a rate with no output rate (such as "119.88") gives nothing.
std::optional<OutputRate> outputRateFor(const FrameRate& sourceRate);

// The key-frame distance for "Search accuracy:" in percent: 101 minus the percentage.
QString makeGoplenght(int percentage);

// Everything one clip's render needs: FFmpeg's arguments, where the file goes, and the debug log
// lines written before and after the output folder is made.
struct RenderCommand {
    // The arguments with the output written to another file (the partial file of a render).
    QStringList argsWritingTo(const QString& file) const;

    QStringList args;
    QString outputPath;
    QString outputFolder;
    QStringList logBeforeFolder;
    QStringList logAfterFolder;

    // What the finished file is checked against: the length asked for, one frame of the output's
    // rate, and the channels its sound was mixed from ("channels 1+2").
    double expectedSeconds = 0;
    double frameSeconds = 0;
    QString channelsUsed;
    // A single recording file its sound came from and where in it: where a silent file's sound
    // was is looked for there. Empty for other sources.
    QString soundFile;
    double soundFromSeconds = 0;
};

// Builds the FFmpeg command for a clip; fails when the clip has no rate the output knows or a
// start that cannot be read.
Result<RenderCommand> buildRenderCommand(const ClipItem& clip, const RenderSettings& settings, const QString& fontPath);

// The file a clip renders to (no folder is made).
QString outputPathFor(const ClipItem& clip, const RenderSettings& settings);

// The recording a camera clip's audio file is made from, where it is made from one.
const PairedSound* pairedSoundOf(const ClipItem& clip, const RenderSettings& settings);
// The clips as their sound is taken: a camera clip made from its recording stands as that
// recording, under the camera clip's name (the ticked channels are the recording's).
QVector<ClipItem> soundSources(const QVector<ClipItem>& clips, const RenderSettings& settings);
// Where a camera clip's recording, as it is on disk now, leaves part of the clip without sound:
// "its recording ends 12.0 s before the clip", or starts after it; nothing where it covers it.
std::optional<QString> pairedSoundGap(const ClipItem& clip, const RenderSettings& settings);
