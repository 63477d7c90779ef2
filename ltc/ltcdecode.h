#pragma once

#include "timecode/framerate.h"

#include <QString>

#include <optional>
#include <vector>

// A clip's start read from an LTC signal.
struct LtcStart {
    // Samples since midnight at the signal's first sample, at the signal's sample rate.
    qint64 samples = 0;
    // The rate the frames run at: 23.976, 24, 25, 29.97, 29.97 drop-frame or 30.
    FrameRate rate;
    // Where the first frame of the run that gave the start begins, in samples.
    qint64 firstFrameAt = 0;
};

// Finds the first run of at least three LTC frames that count up by one, one frame length apart,
// in one channel of audio. The start is the first frame's timecode less its offset, fitted over
// the whole run so that one frame's edge, a sample early or late, does not move it. Any level,
// either polarity, noise well below the signal; nothing when no such run exists.
// When there is no such run but a run of frames at a rate no list reads (50, 59.94 or 60 frames a
// second), `unsupportedRate` receives that rate.
std::optional<LtcStart> findLtcStart(const std::vector<float>& samples, int samrate, QString* unsupportedRate = nullptr);
