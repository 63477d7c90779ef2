#include "irig/getirig.h"

#include "base/partialfiles.h"

#include "base/numbertext.h"
#include "base/platform.h"
#include "base/processrunner.h"
#include "irig/irig_decode.h"

#include <sndfile.h>

#include <cmath>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace getIrig {

Extraction prepare(const QString& clipPath, int chan, double starttime)
{
    // A private folder for one extraction: no other process or clip can place or read a file
    // under the extract's name, and the folder goes with everything in it.
    Extraction job;
    job.folder = std::make_unique<QTemporaryDir>(ownTempFolderPattern(QStringLiteral("irig")));
    job.extract = job.folder->filePath(QStringLiteral("_tempirig.wav"));
    job.starttime = starttime;
    job.arguments = extractionArguments(programPath(currentPlatform(), clipPath), chan, starttime, job.extract);
    job.options.hiddenWindow = true;
    return job;
}

Result<std::optional<double>> search(const QString& ffmpeg, const QString& clipPath, int chan, double starttime)
{
    const Extraction job = prepare(clipPath, chan, starttime);
    if (!job.folder->isValid())
        return Failure{FailureKind::WriteFailed, QStringLiteral("no temporary folder could be made for the extract")};
    return read(runProgram(ffmpeg, job.arguments, job.options), job);
}

Result<std::optional<double>> read(const ProcessResult& run, const Extraction& job)
{
    if (!run.finished())
        return Failure{FailureKind::ToolFailed, QStringLiteral("FFmpeg could not run (%1)").arg(run.problem)};
    if (!run.succeeded() || !QFile::exists(job.extract))
        return std::optional<double>();
    const auto found = analyse(job.extract);
    if (!found)
        return std::optional<double>();
    // The extract's offset in the clip counts in the code's own seconds. A start before
    // midnight, once the offset is taken off, belongs to the day before.
    double start = found->time - job.starttime / found->secondLength;
    if (start < 0)
        start += 86400.0 * std::ceil(-start / 86400.0);
    return std::optional<double>(start);
}

QStringList extractionArguments(const QString& clipPath, int chan, double starttime, const QString& tempPath)
{
    return {"-hide_banner",
            "-ss",
            starttime == 0 ? QStringLiteral("0") : shortestText(starttime),
            "-i",
            clipPath,
            "-filter_complex",
            QStringLiteral("[0:a:0]amix=inputs=1,pan=mono|c0=c%1").arg(chan),
            "-t",
            "120",
            "-ar",
            "8000",
            "-c:a",
            "pcm_s16le",
            tempPath,
            "-y"};
}

std::optional<IrigReading> analyse(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    // The first channel of a multichannel file; the extract is two minutes at 8000 Hz at most.
    const int channels = info.channels > 0 ? info.channels : 1;
    std::vector<double> samples;
    std::vector<double> frames(size_t(1024 * channels));
    sf_count_t got = 0;
    while ((got = sf_readf_double(file, frames.data(), 1024)) > 0) {
        for (sf_count_t i = 0; i < got; ++i)
            samples.push_back(frames[size_t(i * channels)]);
    }
    sf_close(file);
    return decodeIrig(std::move(samples));
}

} // namespace getIrig
