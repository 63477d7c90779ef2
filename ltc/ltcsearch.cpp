#include "ltc/ltcsearch.h"

#include "base/partialfiles.h"

#include "base/platform.h"
#include "timecode/framerate.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <memory>
#include <vector>

const int kLtcSearchSeconds = 60;

namespace {

using SoundFile = std::unique_ptr<SNDFILE, decltype(&sf_close)>;

// One channel of an extract, whole (at most a minute of audio).
std::vector<float> channelOf(const QString& path, int channel, SF_INFO* info)
{
    std::vector<float> samples;
    const SoundFile file(sf_open(QFile::encodeName(path).constData(), SFM_READ, info), &sf_close);
    // A file that can't be opened and a channel past the last both give an empty vector, which the
    // caller takes as the end of this file.
    if (!file || info->channels <= channel)
        return samples;
    std::vector<float> frames(size_t(4096) * size_t(info->channels));
    sf_count_t got = 0;
    while ((got = sf_readf_float(file.get(), frames.data(), 4096)) > 0) {
        // Frames are interleaved: in a stereo file, channel 1 of frame 2 sits at 2 * 2 + 1 = 5.
        for (sf_count_t i = 0; i < got; ++i)
            samples.push_back(frames[size_t(i) * size_t(info->channels) + size_t(channel)]);
    }
    return samples;
}

} // namespace

LtcExtraction prepareLtcExtraction(const QString& clipPath, int audioStreams)
{
    LtcExtraction job;
    job.folder = std::make_unique<QTemporaryDir>(ownTempFolderPattern(QStringLiteral("ltc")));
    job.arguments = QStringList{"-hide_banner",
                                "-nostdin",
                                "-v",
                                "error",
                                "-y",
                                "-t",
                                QString::number(kLtcSearchSeconds),
                                "-i",
                                programPath(currentPlatform(), clipPath)};
    for (int stream = 0; stream < audioStreams; ++stream) {
        job.extracts << job.folder->filePath(QStringLiteral("stream%1.wav").arg(stream));
        // The samples as they are, at their own rate: the start is worked out to the sample.
        job.arguments << "-map" << QStringLiteral("0:a:%1").arg(stream) << "-c:a"
                      << "pcm_s16le" << job.extracts.last();
    }
    job.options.hiddenWindow = true;
    return job;
}

LtcFinding readLtcExtraction(const ProcessResult& run, const LtcExtraction& extraction)
{
    LtcFinding finding;
    if (!run.finished()) {
        finding.problem = QStringLiteral("FFmpeg could not run (%1)").arg(run.problem);
        return finding;
    }
    if (!run.succeeded())
        return finding;
    // Runs on across the files: with two stereo streams, the second stream's first channel is
    // number 3.
    int channelNumber = 0;
    for (const QString& extract : extraction.extracts) {
        SF_INFO info{};
        // No upper bound is needed, as channelOf returns nothing once the channel number reaches
        // the file's channel count.
        for (int channel = 0;; ++channel) {
            const std::vector<float> samples = channelOf(extract, channel, &info);
            if (samples.empty())
                break;
            ++channelNumber;
            QString fastRate;
            if (const auto start = findLtcStart(samples, info.samplerate, &fastRate)) {
                finding.start = start;
                finding.samrate = info.samplerate;
                finding.channel = channelNumber;
                // An earlier channel may have left a rate here; a finding with a start carries
                // none.
                finding.unsupportedRate.clear();
                return finding;
            }
            // The first such rate is kept with its channel, but the search goes on, since a later
            // channel may still hold a usable start.
            if (finding.unsupportedRate.isEmpty() && !fastRate.isEmpty()) {
                finding.unsupportedRate = fastRate;
                finding.channel = channelNumber;
            }
        }
    }
    return finding;
}

LtcFinding searchLtc(const QString& ffmpeg, const QString& clipPath, int audioStreams)
{
    const LtcExtraction job = prepareLtcExtraction(clipPath, audioStreams);
    // The output paths in the arguments lie in this folder, so FFmpeg is not run without it.
    if (!job.folder->isValid()) {
        LtcFinding finding;
        finding.problem = QStringLiteral("no temporary folder could be made");
        return finding;
    }
    return readLtcExtraction(runProgram(ffmpeg, job.arguments, job.options), job);
}

bool ltcRateAgrees(const FrameRate& ltcRate, const FrameRate& listRate)
{
    // All three tests are needed: 23.976 and 24 both count 24 frames a second and differ in the
    // slowing, while the two kinds of 29.97 differ in drop-frame counting alone.
    return ltcRate.nominal() == listRate.nominal() && ltcRate.isThousandOne() == listRate.isThousandOne()
        && ltcRate.isDropFrame() == listRate.isDropFrame();
}
