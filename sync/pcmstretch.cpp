#include "sync/pcmstretch.h"

#include "render/channelpatch.h"
#include "sync/audioextract.h"

#include <sndfile.h>
#include <soxr.h>

#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>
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

// Bytes a sample of little-endian whole-number PCM takes, which is read as it lies; 0 for other
// encodings.
int rawWidth(int format)
{
    const int endian = format & SF_FORMAT_ENDMASK;
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV && (format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RF64
        && (format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAVEX)
        return 0;
    if (endian != SF_ENDIAN_FILE && endian != SF_ENDIAN_LITTLE)
        return 0;
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32: return 4;
    default: return 0;
    }
}

// A little-endian signed sample of `Width` bytes, read as one word (a 3-byte sample with the
// byte after it, which the buffer's padding makes readable) and sign-extended from its top bit.
template <int Width> qint32 sampleAt(const unsigned char* at)
{
    quint32 value = 0;
    std::memcpy(&value, at, Width == 3 ? 4 : Width);
    value = qFromLittleEndian(value);
    constexpr int kShift = 32 - 8 * Width;
    return qint32(value << kShift) >> kShift;
}

// The picked channels of `frames` frames of raw PCM, `Width` bytes a sample, summed into `out`.
// A take of eight channels at 96 kHz is tens of millions of frames: the width, a sum that cannot
// overflow (`Sum`) and, for one or two channels (`Count`; 0 for any other number), how many
// channels are summed are known when the loop is made.
template <int Width, typename Sum, int Count>
void mixRaw(const unsigned char* raw, sf_count_t frames, int channelCount, const std::vector<int>& picked, float* out)
{
    const float scale = 1.0f / float(1u << (8 * Width - 1));
    const size_t frameBytes = size_t(channelCount) * Width;
    if constexpr (Count > 0) {
        std::array<size_t, Count> offsets{};
        for (int k = 0; k < Count; ++k)
            offsets[size_t(k)] = size_t(picked[size_t(k)]) * Width;
        for (sf_count_t i = 0; i < frames; ++i) {
            const unsigned char* frame = raw + size_t(i) * frameBytes;
            Sum sum = 0;
            for (const size_t offset : offsets)
                sum += sampleAt<Width>(frame + offset);
            out[i] = float(sum) * scale;
        }
    } else {
        for (sf_count_t i = 0; i < frames; ++i) {
            const unsigned char* frame = raw + size_t(i) * frameBytes;
            Sum sum = 0;
            for (int channel : picked)
                sum += sampleAt<Width>(frame + size_t(channel) * Width);
            out[i] = float(sum) * scale;
        }
    }
}

template <int Width, typename Sum>
void mixRaw(const unsigned char* raw, sf_count_t frames, int channelCount, const std::vector<int>& picked, float* out)
{
    if (picked.size() == 1)
        mixRaw<Width, Sum, 1>(raw, frames, channelCount, picked, out);
    else if (picked.size() == 2)
        mixRaw<Width, Sum, 2>(raw, frames, channelCount, picked, out);
    else
        mixRaw<Width, Sum, 0>(raw, frames, channelCount, picked, out);
}

void mixRaw(int width, const unsigned char* raw, sf_count_t frames, int channelCount, const std::vector<int>& picked, float* out)
{
    // 32-bit sums hold up to 65,535 channels of 16 bits and 255 of 24.
    if (width == 2)
        mixRaw<2, qint32>(raw, frames, channelCount, picked, out);
    else if (width == 3 && picked.size() < 256)
        mixRaw<3, qint32>(raw, frames, channelCount, picked, out);
    else if (width == 3)
        mixRaw<3, qint64>(raw, frames, channelCount, picked, out);
    else
        mixRaw<4, qint64>(raw, frames, channelCount, picked, out);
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
    // The rumble filter runs after the resampler, at the comparing rate: both are linear, and there
    // it has a twelfth of a 96 kHz take's samples to filter.
    HighPass highPass(120, kCompareRate);
    constexpr sf_count_t kBlock = 1 << 15;
    // Whole-number PCM is read as it lies and only the ticked channels converted; the rest goes
    // through libsndfile's conversion of every channel.
    const int width = rawWidth(info.format);
    const std::vector<int> picked(channels.begin(), channels.end());
    std::vector<float> frames(width ? 0 : size_t(kBlock) * size_t(info.channels));
    // One byte more than the samples: the last 3-byte sample is read as a word.
    std::vector<unsigned char> raw(width ? size_t(kBlock) * size_t(info.channels) * size_t(width) + 1 : 0);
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
        const sf_count_t count = std::min(kBlock, wanted - done);
        sf_count_t read = 0;
        if (width) {
            const sf_count_t frameBytes = sf_count_t(info.channels) * width;
            read = sf_read_raw(file.get(), raw.data(), count * frameBytes) / frameBytes;
            mono.resize(size_t(std::max<sf_count_t>(read, 0)));
            mixRaw(width, raw.data(), read, info.channels, picked, mono.data());
        } else {
            read = sf_readf_float(file.get(), frames.data(), count);
            mono.assign(size_t(std::max<sf_count_t>(read, 0)), 0.0f);
            for (sf_count_t i = 0; i < read; ++i) {
                float sum = 0;
                for (int channel : channels)
                    sum += frames[size_t(i) * size_t(info.channels) + size_t(channel)];
                mono[size_t(i)] = sum;
            }
        }
        if (read <= 0)
            break;
        take(mono.data(), mono.size());
        done += read;
    }
    take(nullptr, 0);
    highPass.run(out);
    return Result<std::vector<float>>(std::move(out));
}
