#pragma once

#include "base/processrunner.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// Recovers a clip's start time from an IRIG-B signal on one of its audio channels: FFmpeg cuts up
// to 120 s of that channel into an 8 kHz WAV file in a private temporary folder, which is then
// decoded and removed. Making it runs the whole recovery; the result is `irigstarttime`.
class getIrig {
public:
    // One extraction ready to run: its private folder (removed with it), the extract's path in
    // it, and FFmpeg's arguments and options.
    struct Extraction {
        std::unique_ptr<QTemporaryDir> folder;
        QString extract;
        double starttime = 0;
        QStringList arguments;
        ProcessOptions options;
    };
    static Extraction prepare(const QString& clipPath, int chan, double starttime);

    getIrig(const QString& ffmpeg, const QString& clipPath, int chan, double starttime);
    // The same from an extraction run elsewhere (several at once, in a scan).
    getIrig(const ProcessResult& run, const Extraction& job);

    // Seconds of IRIG time (day of the year included) at the clip's first sample; -1 when
    // nothing was decoded or the extraction failed.
    double irigstarttime = -1;
    // Why the search could not run (FFmpeg missing or failing); empty when it ran.
    QString problem;

    // FFmpeg's arguments for the extraction, after the program path.
    static QStringList extractionArguments(const QString& clipPath, int chan, double starttime, const QString& tempPath);
    // Decodes an extract: the IRIG time at its first sample, when a frame was found.
    static std::optional<double> analyse(const QString& path);

private:
    void take(const ProcessResult& run, const Extraction& job);
};
