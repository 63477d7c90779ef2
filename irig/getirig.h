#pragma once

#include "base/processrunner.h"
#include "base/result.h"
#include "irig/irig_decode.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// Recovers a clip's start time from an IRIG-B signal on one of its audio channels: FFmpeg cuts up
// to 120 s of that channel into an 8 kHz WAV file in a private temporary folder, which is then
// decoded; the folder goes when the extraction does. Prepared and read apart, so that a scan runs
// several extractions at once through its process pool.
namespace getIrig {

// One extraction ready to run: its private folder, the extract's path in it, the offset it starts
// at in the clip, and FFmpeg's arguments and options.
struct Extraction {
    std::unique_ptr<QTemporaryDir> folder;
    QString extract;
    double starttime = 0;
    QStringList arguments;
    ProcessOptions options;
};
Extraction prepare(const QString& clipPath, int chan, double starttime);

// Seconds of IRIG time (day of the year included) at the clip's first sample, or nothing when no
// code was decoded; a failure (ToolFailed) when FFmpeg could not run at all.
Result<std::optional<double>> read(const ProcessResult& run, const Extraction& job);
// Prepares, runs (waiting for FFmpeg) and reads one extraction.
Result<std::optional<double>> search(const QString& ffmpeg, const QString& clipPath, int chan, double starttime);

// FFmpeg's arguments for the extraction, after the program path.
QStringList extractionArguments(const QString& clipPath, int chan, double starttime, const QString& tempPath);
// Decodes an extract: the IRIG time at its first sample and the length of the code's second,
// when a frame was found.
std::optional<IrigReading> analyse(const QString& path);

} // namespace getIrig
