#include "headerstreams.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool isMov(const AVFormatContext* context) { return std::strstr(context->iformat->name, "mov") != nullptr; }
bool isMxf(const AVFormatContext* context) { return std::strcmp(context->iformat->name, "mxf") == 0; }

// An MXF picture's edit rate, where it is one frames can be counted at (1/25, 1001/30000), and
// its descriptor says the picture is progressive: the full search then takes the edit rate as the
// stream's rates. An interlaced picture keeps the full search, which may count its fields.
bool mxfFramesKnown(const AVStream* stream)
{
    const AVRational base = stream->time_base;
    return base.num > 0 && base.den > 0 && base.den / base.num >= 1 && base.den / base.num <= 120
        && stream->codecpar->field_order == AV_FIELD_PROGRESSIVE && stream->duration != AV_NOPTS_VALUE;
}

// What the headers must have said of a stream for its description to be whole.
bool described(const AVFormatContext* context, const AVStream* stream)
{
    const AVCodecParameters* p = stream->codecpar;
    switch (p->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            return false;
        if (isMxf(context))
            return p->codec_id != AV_CODEC_ID_NONE && stream->start_time != AV_NOPTS_VALUE && mxfFramesKnown(stream);
        return p->codec_id != AV_CODEC_ID_NONE && p->width > 0 && p->height > 0 && stream->avg_frame_rate.num > 0
            && stream->r_frame_rate.num > 0 && stream->start_time != AV_NOPTS_VALUE;
    case AVMEDIA_TYPE_AUDIO:
        return p->codec_id != AV_CODEC_ID_NONE && p->sample_rate > 0 && p->ch_layout.nb_channels > 0
            && stream->start_time != AV_NOPTS_VALUE && (!isMxf(context) || stream->duration != AV_NOPTS_VALUE);
    case AVMEDIA_TYPE_DATA: return true;
    default: return false;
    }
}

// The first picture's pixel format and field order, as the parser reads them from its
// parameter sets. A picture coded as two fields is left to the full search: the parser tells
// their order only from the second, and no such file was at hand to show the two agree.
bool parseFirstPicture(AVFormatContext* context, AVStream* video)
{
    AVCodecParameters* p = video->codecpar;
    AVCodecParserContext* parser = av_parser_init(p->codec_id);
    // The parser needs the stream's parameters, not a decoder's state.
    AVCodecContext* codecContext = avcodec_alloc_context3(nullptr);
    AVPacket* packet = av_packet_alloc();
    bool told = false;
    if (parser && codecContext && packet && avcodec_parameters_to_context(codecContext, p) >= 0) {
        // Each packet read is a whole picture: the parser need not look for where it ends.
        parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        constexpr int kPacketsToTry = 16;
        bool fields = false;
        for (int read = 0; read < kPacketsToTry && !told && !fields && av_read_frame(context, packet) >= 0; ++read) {
            if (packet->stream_index == video->index) {
                uint8_t* out = nullptr;
                int outSize = 0;
                av_parser_parse2(parser, codecContext, &out, &outSize, packet->data, packet->size, packet->pts, packet->dts,
                                 packet->pos);
                fields = parser->picture_structure == AV_PICTURE_STRUCTURE_TOP_FIELD
                    || parser->picture_structure == AV_PICTURE_STRUCTURE_BOTTOM_FIELD;
                told = !fields && parser->format >= 0 && parser->field_order != AV_FIELD_UNKNOWN;
            }
            av_packet_unref(packet);
        }
        if (told) {
            p->format = parser->format;
            p->field_order = AVFieldOrder(parser->field_order);
            // MXF stores the coded size (1920x1088); the picture's own is in its parameter sets.
            if ((isMxf(context) || p->width <= 0) && parser->width > 0 && parser->height > 0) {
                p->width = parser->width;
                p->height = parser->height;
            }
        }
    }
    av_packet_free(&packet);
    avcodec_free_context(&codecContext);
    if (parser)
        av_parser_close(parser);
    return told;
}

// What the full search works out for an MXF file from its headers alone: the pictures' rates from
// their edit rate, and the file's length from its streams' spans.
void completeMxf(AVFormatContext* context)
{
    int64_t first = INT64_MAX;
    int64_t last = INT64_MIN;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            stream->r_frame_rate = stream->avg_frame_rate = av_inv_q(stream->time_base);
        const int64_t start = av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q);
        first = std::min(first, start);
        last = std::max(last, start + av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q));
    }
    context->duration = last - first;
}

} // namespace

bool describeFromHeaders(AVFormatContext* context)
{
    if ((!isMov(context) && !isMxf(context)) || context->nb_streams == 0)
        return false;
    AVStream* video = nullptr;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (!described(context, stream))
            return false;
        if (!video && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            video = stream;
    }
    if (video && (video->codecpar->format < 0 || video->codecpar->field_order == AV_FIELD_UNKNOWN)) {
        const bool told = parseFirstPicture(context, video);
        // Back to the first packet, for what is read from the pictures next (their time code).
        const bool back
            = av_seek_frame(context, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0 || av_seek_frame(context, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
        if (!told || !back || (isMxf(context) && video->codecpar->field_order != AV_FIELD_PROGRESSIVE))
            return false;
    }
    if (isMxf(context))
        completeMxf(context);
    return true;
}

void spareH264Decoding(const char* path, AVFormatContext* context, std::vector<AVDictionary*>& options)
{
    if (std::strcmp(context->iformat->name, "mpegts") != 0 && !isMxf(context))
        return;
    for (unsigned i = 0; i < context->nb_streams && i < options.size(); ++i) {
        AVCodecParameters* p = context->streams[i]->codecpar;
        if (p->codec_id != AV_CODEC_ID_H264)
            continue;
        // Read in a context of its own: the search must start from a file not read yet.
        AVFormatContext* look = nullptr;
        if (avformat_open_input(&look, path, context->iformat, nullptr) < 0)
            return;
        if (look->nb_streams == context->nb_streams && look->streams[i]->codecpar->codec_id == AV_CODEC_ID_H264
            && parseFirstPicture(look, look->streams[i])) {
            const AVCodecParameters* seen = look->streams[i]->codecpar;
            p->width = seen->width;
            p->height = seen->height;
            p->format = seen->format;
            p->field_order = seen->field_order;
            // No decoder is opened for the stream; the frames' timing counts as the decoder's would.
            av_dict_set(&options[i], "codec_whitelist", "none", 0);
            av_dict_set(&options[i], "ticks_per_frame", "2", 0);
        }
        avformat_close_input(&look);
    }
}

const AVInputFormat* formatNamedByFirstBytes(const char* path)
{
    std::array<unsigned char, 16> first{};
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    const size_t got = std::fread(first.data(), 1, first.size(), file);
    std::fclose(file);
    if (got < first.size())
        return nullptr;
    const auto at = [&](size_t offset, const char* text) { return std::memcmp(first.data() + offset, text, 4) == 0; };
    // A file type box names QuickTime or MP4, except for the JPEG 2000 and JPEG XL brands, which
    // the QuickTime demuxer leaves to others.
    if (at(4, "ftyp") && !at(8, "jp2 ") && !at(8, "jxl "))
        return av_find_input_format("mov");
    // The key of an MXF header partition pack.
    constexpr std::array<unsigned char, 13> kMxfHeader
        = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01};
    if (std::memcmp(first.data(), kMxfHeader.data(), kMxfHeader.size()) == 0 && first[13] == 0x02)
        return av_find_input_format("mxf");
    return nullptr;
}
