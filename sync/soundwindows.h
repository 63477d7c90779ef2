#pragma once

#include "base/result.h"
#include "clips/clipitem.h"
#include "sync/correlate.h"
#include "sync/soundsync.h"

#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// Where a stretch of a camera clip's sound lies in a recording: the camera's time at the
// stretch's start and the recording's (seconds into each file), and how sure the match is.
struct WindowMatch {
    double cameraSeconds = 0;
    double recordingSeconds = 0;
    double seconds = 0; // the stretch's length
    WaveformMatch match;
};

// The recording's clock against the camera's, from matches along the clip (each taken at its
// stretch's middle, where a stretch whose clocks part is matched): where the recording stands at
// the camera's first frame (seconds) and how much faster it runs (parts per million; none from
// one match or matches too close to tell).
struct ClockFit {
    double recordingAtCameraStart = 0;
    std::optional<double> speedPpm;
};

// Decodes a camera clip's sound and compares it with recordings, a stretch at a time, for the
// settings of a run; the camera's stretches are decoded once.
class SoundWindows {
public:
    SoundWindows(const ClipItem& camera, const SyncSettings& settings, const SyncControl& control, QStringList& problems);

    // The camera's sound from `cameraSeconds` for `seconds`, looked for in the recording within
    // `searchSeconds` either side of `expectedSeconds` (the recording's time the camera's
    // stretch would start at). Nothing when either cannot be decoded or they share no sound.
    // `speedPpm` plays the camera's stretch at the recording's clock first, so clocks that part
    // do not smear the match.
    std::optional<WindowMatch> find(const ClipItem& sound, double cameraSeconds, double seconds, double expectedSeconds,
                                    double searchSeconds, double speedPpm = 0);
    // The same by the two sounds' loudness every 5 ms: coarser, but a match that clocks parting
    // by a tenth of a percent do not smear.
    std::optional<WindowMatch> findLoudness(const ClipItem& sound, double cameraSeconds, double seconds, double expectedSeconds,
                                            double searchSeconds);
    // True when the stretch's two halves, each looked for on its own, lie where the whole does
    // to within a millisecond: one place fits all of it, not one line that recurs. Where the
    // clocks were measured, each half is played at the recording's clock and looked for where
    // they put it, so clocks that part do not pull the halves apart.
    bool halvesAgree(const ClipItem& sound, const WindowMatch& whole, double seconds,
                     const std::optional<ClockFit>& clocks = std::nullopt);
    // The channels a recording was compared on where its ticked ones were silent ("channels
    // 3+4+5"); empty where the ticked ones carried sound.
    const QString& otherChannels() const { return otherChannels_; }
    // Whether a recording's stretch, or the camera's, had no sound on any channel.
    bool recordingSilent() const { return recordingSilent_; }
    bool cameraSilent() const { return cameraSilent_; }
    // The camera's sound from `from` for `seconds` at the comparing rate; nothing when it cannot
    // be decoded (the problem is noted) or the run was cancelled.
    const std::vector<float>* cameraSound(double from, double seconds);

private:
    std::optional<std::vector<float>> decode(const ClipItem& clip, bool camera, double from, double seconds);

    const ClipItem& camera_;
    const SyncSettings& settings_;
    const SyncControl& control_;
    QStringList& problems_;
    std::map<std::pair<double, double>, std::vector<float>> decoded_;
    // Every stretch decoded, of the camera and of each recording.
    struct Stretch {
        QString path;
        bool camera = false;
        double from = 0;
        double seconds = 0; // as asked: the samples end there, or at the sound's end
        std::vector<float> samples;
    };
    std::vector<Stretch> stretches_;
    QString otherChannels_;
    bool recordingSilent_ = false;
    bool cameraSilent_ = false;
};

// A match counts: its peak stands at least twice above any other place and reaches 0.08.
bool confident(const WaveformMatch& match);

ClockFit fitClocks(const std::vector<WindowMatch>& matches);
