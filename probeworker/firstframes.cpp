#include "firstframes.h"

#include <array>

namespace {

// AAC's rate and channels as its decoder gives them, from the first ADTS header: the parser
// leaves them to the decoder, since a header's rate may be half the decoded one (HE-AAC's core).
// Told only for rates a core never has (32 kHz and up), one raw block a frame (1024 samples), and
// a channel configuration the header itself gives.
FirstFrames adtsHeader(const std::vector<const PesPacket*>& packets)
{
    FirstFrames parsed;
    if (packets.empty() || packets.front()->payload.size() < 7)
        return parsed;
    // The first packet's header is all there is to read.
    parsed.framed = true;
    const uint8_t* h = packets.front()->payload.data();
    if (h[0] != 0xff || (h[1] & 0xf6) != 0xf0)
        return parsed;
    constexpr std::array<int, 13> kRates
        = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    const int rateIndex = (h[2] >> 2) & 0x0f;
    const int configuration = ((h[2] & 1) << 2) | (h[3] >> 6);
    const int blocks = h[6] & 3;
    if (rateIndex >= 6 || configuration < 1 || configuration > 7 || blocks != 0)
        return parsed;
    parsed.told = true;
    parsed.codec = AV_CODEC_ID_AAC;
    parsed.sampleRate = kRates[size_t(rateIndex)];
    parsed.channels = configuration == 7 ? 8 : configuration;
    return parsed;
}

} // namespace

FirstFrames readFirstFrames(AVMediaType type, AVCodecID codec, const std::vector<const PesPacket*>& packets)
{
    if (codec == AV_CODEC_ID_AAC)
        return adtsHeader(packets);
    FirstFrames parsed;
    AVCodecParserContext* parser = av_parser_init(codec);
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    if (!parser || !context) {
        av_parser_close(parser);
        avcodec_free_context(&context);
        return parsed;
    }
    context->codec_type = type;
    context->codec_id = codec;
    // As the H.264 decoder sets it, the rate is counted in frames, not fields.
    if (codec == AV_CODEC_ID_H264)
        context->ticks_per_frame = 2;
    context->bit_rate = 0;
    bool fields = false;
    const auto look = [&] {
        parsed.framed = true;
        if (type == AVMEDIA_TYPE_VIDEO) {
            fields = parser->picture_structure == AV_PICTURE_STRUCTURE_TOP_FIELD
                || parser->picture_structure == AV_PICTURE_STRUCTURE_BOTTOM_FIELD;
            parsed.told = !fields && parser->format >= 0 && parser->field_order != AV_FIELD_UNKNOWN && parser->width > 0
                && parser->height > 0;
        } else {
            parsed.told = context->sample_rate > 0 && context->ch_layout.nb_channels > 0;
        }
    };
    // The first frame comes out once the next one starts, or at the end of what is there.
    size_t whole = 0;
    int idle = 0;
    std::vector<uint8_t> padded;
    for (size_t i = 0; i < packets.size() && !parsed.told && !fields; ++i) {
        const PesPacket& pes = *packets[i];
        if (!pes.whole)
            break;
        // The parsers read a little past the end of what they are given.
        padded.assign(pes.payload.begin(), pes.payload.end());
        padded.resize(pes.payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        const uint8_t* data = padded.data();
        int left = int(pes.payload.size());
        while (left > 0 && !parsed.told && !fields) {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int used = av_parser_parse2(parser, context, &out, &outSize, data, left, pes.pts, pes.dts, 0);
            // A frame may come out before any more input is taken, but not twice.
            idle = used == 0 ? idle + 1 : 0;
            if (used < 0 || (used == 0 && outSize <= 0) || idle > 1)
                break;
            data += used;
            left -= used;
            if (outSize > 0)
                look();
        }
        whole = i + 1;
    }
    if (!parsed.told && !fields && whole > 0 && type == AVMEDIA_TYPE_AUDIO) {
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser, context, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (outSize > 0)
            look();
    }
    if (parsed.told) {
        parsed.codec = context->codec_id;
        parsed.width = parser->width;
        parsed.height = parser->height;
        parsed.format = parser->format;
        parsed.fieldOrder = AVFieldOrder(parser->field_order);
        parsed.rate = context->framerate;
        parsed.bitRate = context->bit_rate;
        parsed.sampleRate = context->sample_rate;
        parsed.channels = context->ch_layout.nb_channels;
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return parsed;
}
