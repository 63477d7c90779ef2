#include "sync/audioextract.h"

#include "base/partialfiles.h"
#include "base/processrunner.h"
#include "render/channelpatch.h"
#include "sync/pcmstretch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>

// At least one flag is returned, even for a clip that reports no patchable inputs.
QVector<bool> allChannels(const ClipItem& clip) { return QVector<bool>(qMax(1, patchableInputs(clip)), true); }

Result<std::vector<float>> extractMono(const QString& ffmpeg, const ClipItem& clip, const QVector<bool>& patch, bool reversed,
                                       double fromSeconds, double seconds, const std::function<bool()>& cancelled)
{
    if (auto read = readPcmMono(clip, patch, reversed, fromSeconds, seconds, cancelled))
        return std::move(*read);
    return ffmpegMono(ffmpeg, clip, patch, reversed, fromSeconds, seconds, cancelled);
}

Result<std::vector<float>> ffmpegMono(const QString& ffmpeg, const ClipItem& clip, const QVector<bool>& patch, bool reversed,
                                      double fromSeconds, double seconds, const std::function<bool()>& cancelled)
{
    const ChannelPatch mix = channelPatch(clip, patch, reversed);
    QStringList inputs = mix.xtraIn;
    if (inputs.isEmpty())
        inputs = QStringList{QStringLiteral("-i"), mix.mainInput};
    QStringList args = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin")};
    for (int i = 0; i + 1 < inputs.size(); i += 2)
        args << QStringLiteral("-ss") << QString::number(qMax(0.0, fromSeconds), 'f', 6) << QStringLiteral("-t")
             << QString::number(seconds, 'f', 6) << inputs[i] << inputs[i + 1];
    QTemporaryDir folder(ownTempFolderPattern(QStringLiteral("sync")));
    if (!folder.isValid())
        return Failure{FailureKind::WriteFailed, QStringLiteral("no temporary folder for the sound of %1").arg(clip.fullpath)};
    const QString raw = folder.filePath(QStringLiteral("sound.f32"));
    // The resampler band-limits to the new rate; the high-pass takes wind and handling rumble off.
    args << QStringLiteral("-filter_complex")
         << mix.patchstring + QStringLiteral(",highpass=f=120,aresample=%1[sync]").arg(kCompareRate) << QStringLiteral("-map")
         << QStringLiteral("[sync]") << QStringLiteral("-f") << QStringLiteral("f32le") << QStringLiteral("-y") << raw;
    ProcessOptions options;
    options.cancelled = cancelled;
    const ProcessResult run = runProgram(ffmpeg, args, options);
    if (run.status == ProcessResult::Status::Cancelled)
        return Failure{FailureKind::Refused, run.problem};
    if (!run.succeeded())
        return Failure{FailureKind::ToolFailed,
                       QStringLiteral("%1: FFmpeg could not decode its sound (%2)")
                           .arg(clip.fullpath, run.problem.isEmpty() ? run.errorOutput.trimmed() : run.problem)};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{FailureKind::Unreadable, QStringLiteral("%1: its decoded sound cannot be read").arg(clip.fullpath)};
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

namespace {

// Nothing louder than -60 dBFS: no sound a camera microphone could have heard.
bool silent(const std::vector<float>& samples)
{
    constexpr float kSilence = 0.001f;
    return std::all_of(samples.begin(), samples.end(), [](float s) { return std::fabs(s) < kSilence; });
}

} // namespace

Result<HeardSound> extractHeard(const QString& ffmpeg, const ClipItem& clip, const QVector<bool>& patch, bool reversed,
                                double fromSeconds, double seconds, const std::function<bool()>& cancelled)
{
    auto ticked = extractMono(ffmpeg, clip, patch, reversed, fromSeconds, seconds, cancelled);
    if (!ticked)
        return ticked.failure();
    if (!silent(ticked.value()))
        return HeardSound{std::move(ticked.value()), QString()};
    QVector<bool> others(patchableInputs(clip), false);
    for (int k = 0; k < others.size(); ++k)
        others[k] = !patch.value(k);
    if (!others.contains(true))
        return HeardSound{std::move(ticked.value()), QString(), true};
    auto other = extractMono(ffmpeg, clip, others, reversed, fromSeconds, seconds, cancelled);
    if (!other)
        return other.failure();
    if (silent(other.value()))
        return HeardSound{std::move(ticked.value()), QString(), true};
    return HeardSound{std::move(other.value()), patchName(others)};
}
