#pragma once

#include "base/processrunner.h"
#include "ltc/ltcdecode.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// Looks for LTC in a clip: FFmpeg copies up to the first 60 s of each audio stream into a WAV file
// in a private temporary folder, then each channel, in order across the streams, is decoded until
// one holds LTC. The folder goes when the extraction does.
struct LtcExtraction {
    std::unique_ptr<QTemporaryDir> folder;
    QStringList extracts; // one per audio stream
    QStringList arguments;
    ProcessOptions options;
};

// What the search found in one clip.
struct LtcFinding {
    std::optional<LtcStart> start;
    int samrate = 0; // of the channel that held the code
    int channel = 0; // 1-based, across the clip's audio streams
    // Without a start: the rate of a code found at a rate no list reads (50, 59.94, 60), and its
    // channel in `channel`; empty when none was.
    QString unsupportedRate;
    // Why the search could not run (FFmpeg missing or failing); empty when it ran.
    QString problem;
};

// The seconds of a clip the search reads.
extern const int kLtcSearchSeconds;

// An extraction of a clip's audio streams, ready to run with FFmpeg.
LtcExtraction prepareLtcExtraction(const QString& clipPath, int audioStreams);
// Decodes what an extraction run produced.
LtcFinding readLtcExtraction(const ProcessResult& run, const LtcExtraction& extraction);
// Runs the extraction and decodes it.
LtcFinding searchLtc(const QString& ffmpeg, const QString& clipPath, int audioStreams);

// True when a start from LTC at `ltcRate` may stand in a list at `listRate`: the same count of
// frames a second, the same 1000/1001 slowing and the same drop-frame counting.
bool ltcRateAgrees(const FrameRate& ltcRate, const FrameRate& listRate);
