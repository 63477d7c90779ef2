// tollamere-probe: describes media files for the scan, in the form FFprobe's JSON takes, from
// inside one long-running process. It reads one file name a line on standard input, as a JSON
// string, and answers each with one line: {"streams": [...], "format": {...}}, or {"error": "..."}.
// With --full-search it finds every file's streams by decoding, as it does where headers do not
// tell, so the two ways can be compared; with --stream-reader-only it answers program and
// transport streams by its own reader alone, an error where that leaves them to the full search.
// Running in its own process, a demuxer that crashes or hangs on a strange file costs the scan
// that one file, never the window.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/pixdesc.h>
}

#include "h264timing.h"
#include "headerstreams.h"
#include "mpeg2gops.h"
#include "mpegstreams.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

std::string fraction(AVRational r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

// Seconds as FFprobe writes them: six decimals.
std::string seconds(int64_t value, AVRational base)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(value) * av_q2d(base));
    return text;
}

Json tagsOf(const AVDictionary* metadata)
{
    Json tags = Json::object();
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        tags[entry->key] = entry->value;
    return tags;
}

const char* fieldOrder(AVFieldOrder order)
{
    switch (order) {
    case AV_FIELD_PROGRESSIVE: return "progressive";
    case AV_FIELD_TT: return "tt";
    case AV_FIELD_BB: return "bb";
    case AV_FIELD_TB: return "tb";
    case AV_FIELD_BT: return "bt";
    default: return "unknown";
    }
}

bool hasTimecodeTag(const AVDictionary* metadata) { return av_dict_get(metadata, "timecode", nullptr, 0) != nullptr; }

// The time code the decoder attaches to the first frame it gives: the packets already read
// first, then as many more as make up `limit`.
template <typename ReadOne>
std::string decodedTimecode(const AVStream* stream, const std::vector<AVPacket*>& read, ReadOne readOne, int limit)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder)
        return {};
    // One thread hands back the first frame for the first packets, not after a pipeline's worth.
    decoder->thread_count = 1;
    std::string timecode;
    AVFrame* frame = av_frame_alloc();
    if (frame && avcodec_parameters_to_context(decoder, stream->codecpar) >= 0 && avcodec_open2(decoder, codec, nullptr) >= 0) {
        bool decoded = false;
        for (int at = 0; at < limit && !decoded; ++at) {
            const AVPacket* packet = at < int(read.size()) ? read[size_t(at)] : readOne();
            if (!packet)
                break;
            if (packet->stream_index == stream->index && avcodec_send_packet(decoder, packet) >= 0
                && avcodec_receive_frame(decoder, frame) >= 0) {
                decoded = true;
                if (const AVDictionaryEntry* entry = av_dict_get(frame->metadata, "timecode", nullptr, 0))
                    timecode = entry->value;
            }
        }
    }
    av_frame_free(&frame);
    avcodec_free_context(&decoder);
    return timecode;
}

// Every file by the full search, for comparing the answers from headers with it.
bool fullSearch = false;
// Program and transport streams by the stream reader alone, an error where it is unsure: shows
// which files it answers.
bool streamReaderOnly = false;

// Broadcast and AVCHD cameras keep their time code in the H.264 picture-timing messages of each
// frame, not in the container: the first decoded frame carries it. The message is read without
// decoding where that gives what the decoder would. AVCHD cameras also write an MDPM message with
// their own time code and recording date, in the first picture or, as Panasonic's do, one of the
// next few. Adds what was found to `answer`.
void addH264Starts(AVFormatContext* context, const AVStream* stream, Json& answer)
{
    // A stream whose first frames carry no time code carries none worth listing.
    constexpr int kPacketsToTry = 48;
    constexpr int kPicturesWithAPack = 3;
    std::vector<AVPacket*> read;
    const auto readOne = [&]() -> AVPacket* {
        AVPacket* packet = av_packet_alloc();
        if (packet && av_read_frame(context, packet) >= 0) {
            read.push_back(packet);
            return packet;
        }
        av_packet_free(&packet);
        return nullptr;
    };
    const AVPacket* first = nullptr;
    std::optional<CameraPack> pack;
    int pictures = 0;
    for (AVPacket* packet = nullptr;
         !pack && pictures < kPicturesWithAPack && int(read.size()) < kPacketsToTry && (packet = readOne());) {
        if (packet->stream_index != stream->index)
            continue;
        first = first ? first : packet;
        pack = cameraPackOf(stream->codecpar, packet);
        ++pictures;
    }
    std::optional<std::string> told;
    if (first && !fullSearch)
        told = pictureTimingTimecode(stream->codecpar, first);
    if (!told)
        told = decodedTimecode(stream, read, readOne, kPacketsToTry);
    for (AVPacket*& packet : read)
        av_packet_free(&packet);
    if (!told->empty())
        answer["sei_timecode"] = *told;
    if (pack && !pack->timecode.empty())
        answer["mdpm_timecode"] = pack->timecode;
    if (pack && !pack->recorded.empty())
        answer["mdpm_recorded"] = pack->recorded;
}

// What only the pictures tell: an H.264 stream's picture-timing time code where no tag names one,
// and an MPEG-2 stream's group-of-pictures time code and length in frames.
void addPictureTimecodes(AVFormatContext* context, Json& answer)
{
    bool timecodeTagged = hasTimecodeTag(context->metadata);
    const AVStream* h264 = nullptr;
    const AVStream* mpeg2 = nullptr;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        timecodeTagged = timecodeTagged || hasTimecodeTag(stream->metadata);
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        if (!h264 && stream->codecpar->codec_id == AV_CODEC_ID_H264)
            h264 = stream;
        if (!mpeg2 && stream->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO)
            mpeg2 = stream;
    }
    if (mpeg2) {
        const GopReading gops = readGops(context, mpeg2);
        if (!gops.firstTimecode.empty())
            answer["gop_timecode"] = gops.firstTimecode;
        if (gops.frames > 0)
            answer["gop_frames"] = gops.frames;
        av_seek_frame(context, -1, 0, AVSEEK_FLAG_BYTE);
    }
    if (!timecodeTagged && h264)
        addH264Starts(context, h264, answer);
}

// The answer for a context whose streams are found, in FFprobe's form.
Json answerOf(const AVFormatContext* context)
{
    Json streams = Json::array();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* codec = stream->codecpar;
        Json s = Json::object();
        s["index"] = stream->index;
        s["codec_type"] = av_get_media_type_string(codec->codec_type) ? av_get_media_type_string(codec->codec_type) : "unknown";
        if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->codec_id))
            s["codec_name"] = descriptor->name;
        s["time_base"] = fraction(stream->time_base);
        s["r_frame_rate"] = fraction(stream->r_frame_rate);
        s["avg_frame_rate"] = fraction(stream->avg_frame_rate);
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (const char* pixels = av_get_pix_fmt_name(AVPixelFormat(codec->format)))
                s["pix_fmt"] = pixels;
            s["width"] = codec->width;
            s["height"] = codec->height;
            // FFprobe leaves an unknown field order out.
            if (codec->field_order != AV_FIELD_UNKNOWN)
                s["field_order"] = fieldOrder(codec->field_order);
            if (codec->bit_rate > 0)
                s["bit_rate"] = std::to_string(codec->bit_rate);
        }
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
            s["sample_rate"] = std::to_string(codec->sample_rate);
            s["channels"] = codec->ch_layout.nb_channels;
        }
        if (stream->start_time != AV_NOPTS_VALUE)
            s["start_time"] = seconds(stream->start_time, stream->time_base);
        if (stream->duration != AV_NOPTS_VALUE)
            s["duration"] = seconds(stream->duration, stream->time_base);
        s["disposition"] = Json{{"attached_pic", (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? 1 : 0}};
        const Json tags = tagsOf(stream->metadata);
        if (!tags.empty())
            s["tags"] = tags;
        streams.push_back(s);
    }
    Json format = Json::object();
    format["format_name"] = context->iformat->name;
    if (context->duration != AV_NOPTS_VALUE)
        format["duration"] = seconds(context->duration, AVRational{1, AV_TIME_BASE});
    const Json tags = tagsOf(context->metadata);
    if (!tags.empty())
        format["tags"] = tags;
    return Json{{"streams", streams}, {"format", format}};
}

Json describe(const std::string& path)
{
    if (!fullSearch) {
        if (std::optional<MpegStreams> read = readMpegStreams(path.c_str())) {
            Json answer = answerOf(read->context.get());
            answer.update(read->pictures);
            return answer;
        }
        if (streamReaderOnly)
            return Json{{"error", "the stream reader leaves this file to the full search"}};
    }
    AVFormatContext* context = nullptr;
    const AVInputFormat* named = fullSearch ? nullptr : formatNamedByFirstBytes(path.c_str());
    if (int error = avformat_open_input(&context, path.c_str(), named, nullptr); error < 0) {
        char why[256];
        av_strerror(error, why, sizeof why);
        return Json{{"error", why}};
    }
    // The decoders that find the streams' parameters run on one thread: a file is one frame's
    // work, and a pool of threads for it costs more than the frame.
    std::vector<AVDictionary*> options(context->nb_streams, nullptr);
    for (AVDictionary*& o : options) {
        av_dict_set(&o, "threads", "1", 0);
        av_dict_set(&o, "skip_loop_filter", "all", 0);
        av_dict_set(&o, "skip_idct", "all", 0);
    }
    const bool fromHeaders = !fullSearch && describeFromHeaders(context);
    if (!fromHeaders && !fullSearch)
        spareH264Decoding(path.c_str(), context, options);
    const int found = fromHeaders ? 0 : avformat_find_stream_info(context, options.empty() ? nullptr : options.data());
    for (AVDictionary*& o : options)
        av_dict_free(&o);
    if (found < 0) {
        char why[256];
        av_strerror(found, why, sizeof why);
        avformat_close_input(&context);
        return Json{{"error", why}};
    }
    Json answer = answerOf(context);
    addPictureTimecodes(context, answer);
    avformat_close_input(&context);
    return answer;
}

} // namespace

int main(int argc, char** argv)
{
    fullSearch = argc > 1 && std::string(argv[1]) == "--full-search";
    streamReaderOnly = argc > 1 && std::string(argv[1]) == "--stream-reader-only";
    // The decoders' frame buffers (megabytes each) are kept for the next file instead of being
    // handed back to the system and faulted in, zeroed, again: most of a file's cost otherwise.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    av_log_set_level(AV_LOG_QUIET);
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        const Json request = Json::parse(line, nullptr, false);
        const Json answer = request.is_string() ? describe(request.get<std::string>()) : Json{{"error", "no file name"}};
        std::cout << answer.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
    }
    return 0;
}
