#include "mpegstreams.h"

#include "firstframes.h"
#include "h264timing.h"
#include "mpeg2gops.h"
#include "mpegsystems.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace {

constexpr AVRational kTicks{1, 90000};
// The demuxers' time stamps count 33 bits; a file that starts past half of that range may wrap.
constexpr int64_t kFarTime = int64_t(1) << 32;
// The full search reads the last 250,000 bytes for the streams' last time stamps.
constexpr int64_t kTailBytes = 250000;
// The first bytes read, doubled while they hold too little (a high rate's first pictures).
constexpr std::array<int64_t, 4> kHeads = {512 * 1024, 1024 * 1024, 2 * 1024 * 1024, 4 * 1024 * 1024};

// Bytes read from a file, left uninitialised until read.
class Window {
public:
    bool read(FILE* file, int64_t offset, int64_t length)
    {
        size_ = 0;
        return extend(file, offset, length);
    }
    // The same window made `length` long, reading only what it lacks.
    bool extend(FILE* file, int64_t offset, int64_t length)
    {
        if (size_t(length) > capacity_) {
            std::unique_ptr<uint8_t[]> bigger(new uint8_t[size_t(length)]);
            std::copy(bytes_.get(), bytes_.get() + size_, bigger.get());
            bytes_ = std::move(bigger);
            capacity_ = size_t(length);
        }
        const size_t missing = size_t(length) - size_;
        if (fseeko(file, offset + int64_t(size_), SEEK_SET) != 0 || std::fread(bytes_.get() + size_, 1, missing, file) != missing)
            return false;
        size_ = size_t(length);
        return true;
    }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

// One of the rates the full search rounds a stream's measured rate to, where the sequence
// header or parameter sets name it; none for any other.
std::optional<AVRational> standardRate(AVRational rate)
{
    if (rate.num <= 0 || rate.den <= 0)
        return std::nullopt;
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
    constexpr std::array<AVRational, 9> kRates
        = {{{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {48, 1}, {50, 1}, {60000, 1001}, {60, 1}}};
    for (const AVRational r : kRates)
        if (av_cmp_q(r, rate) == 0)
            return r;
    return std::nullopt;
}

struct StreamPlan {
    int key = 0;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::string language;
};

// The streams a transport stream's map lists, with the codecs the demuxer gives their types;
// none where one is of a kind not read here.
std::optional<std::vector<StreamPlan>> transportPlans(const ProgramMap& map)
{
    std::vector<StreamPlan> plans;
    for (const ElementaryEntry& entry : map.streams) {
        AVMediaType type = AVMEDIA_TYPE_AUDIO;
        AVCodecID codec = AV_CODEC_ID_NONE;
        switch (entry.streamType) {
        case 0x01:
        case 0x02: type = AVMEDIA_TYPE_VIDEO, codec = AV_CODEC_ID_MPEG2VIDEO; break;
        case 0x1b: type = AVMEDIA_TYPE_VIDEO, codec = AV_CODEC_ID_H264; break;
        case 0x03:
        case 0x04: codec = AV_CODEC_ID_MP3; break;
        case 0x0f: codec = AV_CODEC_ID_AAC; break;
        case 0x81: codec = AV_CODEC_ID_AC3; break;
        case 0x06: codec = entry.ac3Descriptor ? AV_CODEC_ID_AC3 : AV_CODEC_ID_NONE; break;
        default: break;
        }
        if (codec == AV_CODEC_ID_NONE || entry.otherDescriptor)
            return std::nullopt;
        plans.push_back({entry.pid, type, codec, entry.language});
    }
    if (plans.empty())
        return std::nullopt;
    return plans;
}

// A program stream's streams in the order their first packets come, all of them named by its
// system header; none where the header names one the window does not hold, or the window one
// it does not name.
std::optional<std::vector<StreamPlan>> programPlans(const std::vector<int>& named, const PesReading& head)
{
    std::vector<StreamPlan> plans;
    for (const PesPacket& pes : head.packets) {
        if (std::any_of(plans.begin(), plans.end(), [&](const StreamPlan& p) { return p.key == pes.stream; }))
            continue;
        if (std::find(named.begin(), named.end(), pes.stream) == named.end())
            return std::nullopt;
        const bool video = pes.stream >= 0xe0;
        plans.push_back(
            {pes.stream, video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, video ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MP2, {}});
    }
    if (plans.size() != named.size())
        return std::nullopt;
    return plans;
}

std::vector<const PesPacket*> packetsOf(const PesReading& reading, int key)
{
    std::vector<const PesPacket*> out;
    for (const PesPacket& pes : reading.packets)
        if (pes.stream == key)
            out.push_back(&pes);
    return out;
}

// The samples in one packet of the audio, as the full search counts a packet of its last ones:
// one frame of the codec, however many the packet holds.
int64_t audioFrameTicks(AVCodecID codec, int sampleRate)
{
    int samples = 0;
    switch (codec) {
    case AV_CODEC_ID_MP1: samples = 384; break;
    case AV_CODEC_ID_MP2: samples = 1152; break;
    case AV_CODEC_ID_MP3: samples = sampleRate >= 32000 ? 1152 : 576; break;
    case AV_CODEC_ID_AC3: samples = 1536; break;
    case AV_CODEC_ID_AAC: samples = 1024; break;
    default: return 0;
    }
    return av_rescale_rnd(samples, kTicks.den, sampleRate, AV_ROUND_DOWN);
}

// Whether the stamped pictures of a stream keep its rate: each one a whole number of frames
// after the one before (a packet may hold more than one picture).
bool keepsRate(const std::vector<const PesPacket*>& packets, AVRational rate, int64_t frameTicks)
{
    int64_t last = kNoTime;
    for (const PesPacket* pes : packets) {
        if (pes->dts == kNoTime)
            continue;
        if (last != kNoTime) {
            const int64_t step = pes->dts - last;
            const int64_t frames = (step + frameTicks / 2) / frameTicks;
            if (step <= 0 || std::llabs(step - av_rescale(frames, int64_t(rate.den) * kTicks.den, rate.num)) > 1)
                return false;
        }
        last = pes->dts;
    }
    return true;
}

// The first packets of an H.264 stream, each one picture: starting with its access unit
// delimiter, and holding no other.
bool picturePerPacket(const std::vector<const PesPacket*>& packets)
{
    for (const PesPacket* pes : packets) {
        const std::vector<uint8_t>& b = pes->payload;
        const size_t first = b.size() >= 5 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1 ? 4 : 3;
        if (b.size() < first + 1 || b[first - 3] != 0 || b[first - 2] != 0 || b[first - 1] != 1 || (b[first] & 0x1f) != 9)
            return false;
        for (size_t at = first; at + 3 < b.size(); ++at)
            if (b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1 && (b[at + 3] & 0x1f) == 9)
                return false;
    }
    return true;
}

// The H.264 picture timing and camera pack of the first pictures, as the prober reads them from
// demuxed packets; false where only decoding can tell.
bool addH264Pictures(const std::vector<const PesPacket*>& packets, nlohmann::json& pictures)
{
    constexpr size_t kPicturesWithAPack = 3;
    const std::vector<const PesPacket*> first(packets.begin(),
                                              packets.begin() + long(std::min(packets.size(), kPicturesWithAPack)));
    if (first.empty() || !picturePerPacket(first))
        return false;
    AVCodecParameters* codec = avcodec_parameters_alloc();
    AVPacket* packet = av_packet_alloc();
    bool told = false;
    if (codec && packet) {
        codec->codec_type = AVMEDIA_TYPE_VIDEO;
        codec->codec_id = AV_CODEC_ID_H264;
        std::optional<CameraPack> pack;
        for (const PesPacket* pes : first) {
            packet->data = const_cast<uint8_t*>(pes->payload.data());
            packet->size = int(pes->payload.size());
            if (pes == first.front()) {
                const std::optional<std::string> timing = pictureTimingTimecode(codec, packet);
                told = timing.has_value();
                if (timing && !timing->empty())
                    pictures["sei_timecode"] = *timing;
            }
            if (!pack)
                pack = cameraPackOf(codec, packet);
        }
        packet->data = nullptr;
        packet->size = 0;
        if (pack && !pack->timecode.empty())
            pictures["mdpm_timecode"] = pack->timecode;
        if (pack && !pack->recorded.empty())
            pictures["mdpm_recorded"] = pack->recorded;
    }
    av_packet_free(&packet);
    avcodec_parameters_free(&codec);
    return told;
}

struct StreamTiming {
    int64_t start = kNoTime;
    int64_t duration = kNoTime;
};

class Reader {
public:
    explicit Reader(FILE* file, int64_t size) : file_(file), size_(size) {}

    std::optional<MpegStreams> read()
    {
        // Every file the scan hands over comes here first: its first bytes tell whether it is
        // one to read at all.
        constexpr int64_t kFirstBytes = 4096;
        if (!head_.extend(file_, 0, std::min(kFirstBytes, size_)))
            return std::nullopt;
        if (!transportPacketSize(head_.data(), head_.size()) && !startsAsProgramStream(head_.data(), head_.size()))
            return std::nullopt;
        for (const int64_t head : kHeads) {
            const int64_t length = std::min(head, size_);
            if (!head_.extend(file_, 0, length))
                return std::nullopt;
            std::optional<MpegStreams> answer;
            const Outcome outcome = describe(answer);
            if (outcome != Outcome::MoreHead || length == size_)
                return answer;
        }
        return std::nullopt;
    }

private:
    enum class Outcome { Answered, Unsure, MoreHead };

    Outcome describe(std::optional<MpegStreams>& answer)
    {
        transport_ = transportPacketSize(head_.data(), head_.size()).value_or(0);
        PesReading head;
        std::optional<std::vector<StreamPlan>> plans;
        if (transport_) {
            const std::optional<ProgramMap> map = readProgramMap(head_.data(), head_.size(), transport_);
            if (!map)
                return Outcome::MoreHead;
            plans = transportPlans(*map);
            if (!plans)
                return Outcome::Unsure;
            pids_ = keys(*plans);
            head = transportPes(head_.data(), head_.size(), transport_, pids_);
            // Packets before the map, which the demuxer may take or leave as it met them.
            if (!head.packets.empty() && head.packets.front().at < map->at)
                return Outcome::Unsure;
        } else if (startsAsProgramStream(head_.data(), head_.size())) {
            const std::optional<std::vector<int>> named = systemHeaderStreams(head_.data(), head_.size());
            if (!named)
                return Outcome::Unsure;
            head = programPes(head_.data(), head_.size());
            plans = programPlans(*named, head);
            if (!plans)
                return head.sound ? Outcome::MoreHead : Outcome::Unsure;
            pids_ = keys(*plans);
        } else {
            return Outcome::Unsure;
        }
        if (!head.sound)
            return Outcome::Unsure;
        std::vector<FirstFrames> parsed;
        for (const StreamPlan& plan : *plans) {
            const std::vector<const PesPacket*> packets = packetsOf(head, plan.key);
            if (packets.empty() || packets.front()->pts == kNoTime)
                return packets.empty() ? Outcome::MoreHead : Outcome::Unsure;
            parsed.push_back(readFirstFrames(plan.type, plan.codec, packets));
            if (!parsed.back().told)
                return parsed.back().framed ? Outcome::Unsure : Outcome::MoreHead;
        }
        PesReading tail;
        if (!readTail(tail) || !tail.sound)
            return Outcome::Unsure;
        // A program stream's stream first seen at the end would join the full search's answer.
        for (const PesPacket& pes : tail.packets)
            if (std::find(pids_.begin(), pids_.end(), pes.stream) == pids_.end())
                return Outcome::Unsure;
        MpegStreams streams;
        if (!fill(*plans, parsed, head, tail, streams))
            return Outcome::Unsure;
        answer = std::move(streams);
        return Outcome::Answered;
    }

    static std::vector<int> keys(const std::vector<StreamPlan>& plans)
    {
        std::vector<int> out;
        for (const StreamPlan& plan : plans)
            out.push_back(plan.key);
        return out;
    }

    // The last 250,000 bytes, from the first packet that starts in them, as the full search reads
    // them for the streams' last time stamps.
    bool readTail(PesReading& tail)
    {
        int64_t from = std::max<int64_t>(0, size_ - kTailBytes);
        if (transport_) {
            const int64_t sync = transport_ == 192 ? 4 : 0;
            from = (from - sync + transport_ - 1) / transport_ * transport_;
            from = std::max<int64_t>(0, from);
        }
        Window bytes;
        if (!bytes.read(file_, from, size_ - from))
            return false;
        tail = transport_ ? transportPes(bytes.data(), bytes.size(), transport_, pids_) : programPes(bytes.data(), bytes.size());
        return true;
    }

    bool fill(const std::vector<StreamPlan>& plans, const std::vector<FirstFrames>& parsed, const PesReading& head,
              const PesReading& tail, MpegStreams& streams)
    {
        AVFormatContext* context = avformat_alloc_context();
        if (!context)
            return false;
        streams.context.reset(context);
        context->iformat = av_find_input_format(transport_ ? "mpegts" : "mpeg");
        int64_t earliest = INT64_MAX;
        std::vector<StreamTiming> timings;
        for (size_t i = 0; i < plans.size(); ++i) {
            const std::vector<const PesPacket*> first = packetsOf(head, plans[i].key);
            timings.push_back({first.front()->pts, kNoTime});
            earliest = std::min(earliest, first.front()->pts);
        }
        if (earliest >= kFarTime)
            return false;
        int64_t formatStart = INT64_MAX;
        int64_t formatEnd = INT64_MIN;
        int64_t longest = INT64_MIN;
        for (size_t i = 0; i < plans.size(); ++i) {
            const StreamPlan& plan = plans[i];
            const FirstFrames& p = parsed[i];
            AVStream* stream = avformat_new_stream(context, nullptr);
            if (!stream)
                return false;
            stream->time_base = kTicks;
            AVCodecParameters* codec = stream->codecpar;
            codec->codec_type = plan.type;
            codec->codec_id = p.codec;
            int64_t frameTicks = 0;
            const std::vector<const PesPacket*> first = packetsOf(head, plan.key);
            const std::vector<const PesPacket*> last = packetsOf(tail, plan.key);
            if (plan.type == AVMEDIA_TYPE_VIDEO) {
                const std::optional<AVRational> rate = standardRate(p.rate);
                if (!rate || (p.codec != AV_CODEC_ID_MPEG2VIDEO && p.codec != AV_CODEC_ID_H264))
                    return false;
                stream->r_frame_rate = stream->avg_frame_rate = *rate;
                codec->width = p.width;
                codec->height = p.height;
                codec->format = p.format;
                codec->field_order = p.fieldOrder;
                codec->bit_rate = p.bitRate;
                frameTicks = av_rescale_rnd(1, int64_t(rate->den) * kTicks.den, int64_t(rate->num) * kTicks.num, AV_ROUND_DOWN);
                if (!keepsRate(first, *rate, frameTicks) || !keepsRate(last, *rate, frameTicks))
                    return false;
                if (p.codec == AV_CODEC_ID_H264 && !addH264Pictures(first, streams.pictures))
                    return false;
                if (p.codec == AV_CODEC_ID_MPEG2VIDEO && !addGops(first, last, *rate, frameTicks, streams.pictures))
                    return false;
            } else {
                codec->sample_rate = p.sampleRate;
                av_channel_layout_default(&codec->ch_layout, p.channels);
                frameTicks = audioFrameTicks(p.codec, p.sampleRate);
                if (frameTicks <= 0)
                    return false;
            }
            StreamTiming& timing = timings[i];
            // The longest span to a packet's end, as the full search takes it: a span more than a
            // minute from the packet before's is a jump, not the end.
            int64_t before = 0;
            for (const PesPacket* pes : last) {
                if (pes->pts == kNoTime)
                    continue;
                // Time stamps that run back before the file's start have wrapped.
                if (pes->pts < earliest || pes->pts - earliest >= kFarTime)
                    return false;
                const int64_t duration = pes->pts + frameTicks - timing.start;
                if (duration <= 0)
                    continue;
                if (timing.duration == kNoTime
                    || (duration > timing.duration && std::llabs(duration - before) < 60 * int64_t(kTicks.den)))
                    timing.duration = duration;
                before = duration;
            }
            if (timing.duration == kNoTime)
                return false;
            stream->start_time = timing.start;
            stream->duration = timing.duration;
            if (!plan.language.empty())
                av_dict_set(&stream->metadata, "language", plan.language.c_str(), 0);
            const int64_t start = av_rescale_q(timing.start, kTicks, AV_TIME_BASE_Q);
            const int64_t length = av_rescale_q(timing.duration, kTicks, AV_TIME_BASE_Q);
            formatStart = std::min(formatStart, start);
            formatEnd = std::max(formatEnd, start + length);
            longest = std::max(longest, length);
        }
        context->duration = std::max(longest, formatEnd - formatStart);
        return true;
    }

    // An MPEG-2 stream's first group-of-pictures time code and its length in frames, from its
    // first picture's decoding time to its last's.
    static bool addGops(const std::vector<const PesPacket*>& first, const std::vector<const PesPacket*>& last, AVRational rate,
                        int64_t frameTicks, nlohmann::json& pictures)
    {
        std::vector<uint8_t> start;
        for (const PesPacket* pes : first)
            start.insert(start.end(), pes->payload.begin(), pes->payload.end());
        const std::string timecode = firstGopTimecode(start.data(), start.size());
        const std::optional<int64_t> lastDts = lastPictureDts(last, frameTicks);
        if (timecode.empty() || !lastDts || first.front()->dts == kNoTime || *lastDts < first.front()->dts)
            return false;
        pictures["gop_timecode"] = timecode;
        pictures["gop_frames"] = framesBetween(first.front()->dts, *lastDts, kTicks, av_q2d(rate));
        return true;
    }

    FILE* file_;
    int64_t size_;
    Window head_;
    int transport_ = 0;
    // The streams read: a transport stream's PIDs, a program stream's stream ids.
    std::vector<int> pids_;
};

} // namespace

std::optional<MpegStreams> readMpegStreams(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return std::nullopt;
    std::optional<MpegStreams> answer;
    if (fseeko(file, 0, SEEK_END) == 0) {
        const int64_t size = ftello(file);
        if (size > 0)
            answer = Reader(file, size).read();
    }
    std::fclose(file);
    return answer;
}
