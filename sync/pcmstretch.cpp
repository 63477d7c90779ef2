#include "sync/pcmstretch.h"

#include "render/channelpatch.h"
#include "sync/audioextract.h"

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <memory>

namespace {

// A second-order high-pass (Butterworth, as FFmpeg's highpass filter), run in place.
class HighPass {
public:
    HighPass(double cutoff, double samrate)
    {
        const double w = 2 * M_PI * cutoff / samrate;
        const double alpha = std::sin(w) / (2 * M_SQRT1_2);
        const double cosw = std::cos(w);
        const double a0 = 1 + alpha;
        b0_ = (1 + cosw) / 2 / a0;
        b1_ = -(1 + cosw) / a0;
        b2_ = b0_;
        a1_ = -2 * cosw / a0;
        a2_ = (1 - alpha) / a0;
    }
    void run(std::vector<float>& samples)
    {
        for (float& s : samples) {
            const double x = s;
            const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
            x2_ = x1_;
            x1_ = x;
            y2_ = y1_;
            y1_ = y;
            s = float(y);
        }
    }

private:
    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// What FFmpeg's decoders read as PCM; anything else (compressed sound in a WAV) goes to FFmpeg.
bool isPcm(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return true;
    default: return false;
    }
}

} // namespace

std::optional<Result<std::vector<float>>> readPcmMono(const ClipItem& clip, const QVector<bool>& patch, bool reversed,
                                                      double fromSeconds, double seconds, const std::function<bool()>& cancelled)
{
    if (!clip.isWav() || !clip.children.isEmpty())
        return std::nullopt;
    const QVector<PatchedFile> files = patchedFiles(clip, patch, reversed);
    if (files.size() != 1 || files.first().file->fullpath != clip.fullpath || files.first().channels.isEmpty())
        return std::nullopt;
    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(clip.fullpath.toLocal8Bit().constData(), SFM_READ, &info), sf_close);
    if (!file || !isPcm(info.format) || info.samplerate <= 0 || info.channels <= 0)
        return std::nullopt;
    QVector<int> channels;
    for (int channel : files.first().channels) {
        if (channel < 1 || channel > info.channels)
            return std::nullopt;
        channels << channel - 1;
    }
    const sf_count_t first = sf_count_t(std::llround(std::max(0.0, fromSeconds) * info.samplerate));
    const sf_count_t wanted = std::min<sf_count_t>(sf_count_t(std::llround(seconds * info.samplerate)), info.frames - first);
    std::vector<float> out;
    if (wanted <= 0)
        return Result<std::vector<float>>(out);
    if (sf_seek(file.get(), first, SEEK_SET) < 0)
        return Result<std::vector<float>>(Failure{
            FailureKind::Unreadable, QStringLiteral("%1: its sound cannot be read at %2 s").arg(clip.fullpath).arg(fromSeconds)});
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::unique_ptr<soxr, void (*)(soxr_t)> resampler(
        soxr_create(double(info.samplerate), double(kCompareRate), 1, &error, &io, &quality, nullptr), soxr_delete);
    if (error || !resampler)
        return std::nullopt;
    HighPass highPass(120, info.samplerate);
    constexpr sf_count_t kBlock = 1 << 15;
    std::vector<float> frames(size_t(kBlock) * size_t(info.channels));
    std::vector<float> mono;
    std::vector<float> converted(size_t(kBlock) * kCompareRate / size_t(info.samplerate) + 256);
    out.reserve(size_t(double(wanted) * kCompareRate / info.samplerate) + 16);
    const auto take = [&](const float* in, size_t count) {
        for (bool more = true; more;) {
            size_t used = 0, made = 0;
            soxr_process(resampler.get(), in, count, &used, converted.data(), converted.size(), &made);
            out.insert(out.end(), converted.begin(), converted.begin() + std::ptrdiff_t(made));
            in = in ? in + used : nullptr;
            count -= used;
            // A flush (no input) goes on while it still gives sound; input while some is left.
            more = in ? count > 0 : made > 0;
        }
    };
    for (sf_count_t done = 0; done < wanted;) {
        if (cancelled && cancelled())
            return Result<std::vector<float>>(Failure{FailureKind::Refused, QStringLiteral("cancelled")});
        const sf_count_t read = sf_readf_float(file.get(), frames.data(), std::min(kBlock, wanted - done));
        if (read <= 0)
            break;
        mono.assign(size_t(read), 0.0f);
        for (sf_count_t i = 0; i < read; ++i) {
            float sum = 0;
            for (int channel : channels)
                sum += frames[size_t(i) * size_t(info.channels) + size_t(channel)];
            mono[size_t(i)] = sum;
        }
        highPass.run(mono);
        take(mono.data(), mono.size());
        done += read;
    }
    take(nullptr, 0);
    return Result<std::vector<float>>(std::move(out));
}
