#pragma once

#include "base/platform.h"
#include "base/processrunner.h"

#include <QString>

// How long a test run of FFmpeg or FFprobe may take before it counts as failed.
constexpr int kToolTestTimeoutMs = 20000;

// macOS marks downloaded programs as quarantined; the mark is taken off before a test run.
void quarantine(Platform platform, const QString& path);

// The presence test, judged from a run of the program without arguments: it names its
// "version" (any case) on its error output.
bool presenceIn(const ProcessResult& run);

// The pick test's evidence from a run of the program with "-hide_banner": its error output, or
// empty text when it could not be run.
QString pickAnswer(const ProcessResult& run);

// The FFprobe beside a picked FFmpeg: "FFprobe" in the same folder; where letter case matters
// and there is none, "ffprobe".
QString ffprobeBeside(Platform platform, const QString& ffmpeg);

// What the test of a hand-picked FFmpeg found (see tools/toolpick.h).
struct PickOutcome {
    bool ffmpegFound = false;
    bool ffprobeFound = false;
    QString ffprobePath;
};

// The file dialog's filter for picking FFmpeg.
QString pickFilter(Platform platform);

extern const char* const kToolsMissingQuestion;
extern const char* const kPickWorks;
extern const char* const kPickWorksTitle;
extern const char* const kPickFailed;
