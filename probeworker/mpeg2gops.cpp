#include "mpeg2gops.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

struct GopLabel {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int pictures = 0;
    bool drop = false;
};

// The first group-of-pictures header in a packet: 25 bits after its start code, drop flag, hours
// (5), minutes (6), a marker bit, seconds (6), pictures (6). Fields out of their range are no
// header. A group's header comes before its first picture, so the search ends at a picture's
// start code: the picture data after it need not be read.
bool gopIn(const AVPacket* packet, GopLabel* label)
{
    const uint8_t* data = packet->data;
    for (int at = 0; at + 8 <= packet->size; ++at) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1)
            continue;
        if (data[at + 3] == 0x00)
            return false;
        if (data[at + 3] != 0xb8)
            continue;
        const uint32_t bits = (uint32_t(data[at + 4]) << 24) | (uint32_t(data[at + 5]) << 16) | (uint32_t(data[at + 6]) << 8)
            | uint32_t(data[at + 7]);
        GopLabel l;
        l.drop = bits >> 31;
        l.hours = int((bits >> 26) & 0x1f);
        l.minutes = int((bits >> 20) & 0x3f);
        const bool marker = (bits >> 19) & 1;
        l.seconds = int((bits >> 13) & 0x3f);
        l.pictures = int((bits >> 7) & 0x3f);
        if (!marker || l.hours > 23 || l.minutes > 59 || l.seconds > 59 || l.pictures > 59)
            continue;
        *label = l;
        return true;
    }
    return false;
}

std::string text(const GopLabel& l)
{
    char out[16];
    std::snprintf(out, sizeof out, "%02d:%02d:%02d%c%02d", l.hours, l.minutes, l.seconds, l.drop ? ';' : ':', l.pictures);
    return out;
}

// The label's frame count since midnight at a nominal rate, drop-frame counted as 29.97 and 59.94
// count it.
int64_t indexOf(const GopLabel& l, int nominal)
{
    const int64_t minutes = int64_t(l.hours) * 60 + l.minutes;
    int64_t index = (minutes * 60 + l.seconds) * nominal + l.pictures;
    if (l.drop && nominal % 30 == 0)
        index -= (nominal / 15) * (minutes - minutes / 10);
    return index;
}

} // namespace

GopReading readGops(AVFormatContext* context, const AVStream* stream)
{
    GopReading reading;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return reading;
    const double rate = av_q2d(stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate);
    const int nominal = int(rate + 0.5);
    GopLabel first;
    bool found = false;
    // The first header comes with the first pictures.
    constexpr int kPacketsToTry = 256;
    for (int read = 0; read < kPacketsToTry && !found && av_read_frame(context, packet) >= 0; ++read) {
        if (packet->stream_index == stream->index)
            found = gopIn(packet, &first);
        av_packet_unref(packet);
    }
    if (found)
        reading.firstTimecode = text(first);
    // The last header lies within the file's last few megabytes (a group of pictures seldom takes
    // 2 MB); the pictures from it on are counted to the end. Where the last 2 MB hold none, the
    // last 4 MB are read: a header found in the nearer reach is the last one all the same, as the
    // demuxer starts each reach afresh at a packet's start.
    constexpr std::array<int64_t, 2> kTails = {2 * 1024 * 1024, 4 * 1024 * 1024};
    const int64_t size = context->pb ? avio_size(context->pb) : -1;
    for (const int64_t tail : kTails) {
        if (!found || nominal <= 0 || size <= 0
            || av_seek_frame(context, -1, size > tail ? size - tail : 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_ANY) < 0)
            break;
        GopLabel last;
        bool seen = false;
        int64_t after = 0;
        while (av_read_frame(context, packet) >= 0) {
            if (packet->stream_index == stream->index) {
                GopLabel label;
                if (gopIn(packet, &label)) {
                    last = label;
                    seen = true;
                    after = 0;
                }
                ++after;
            }
            av_packet_unref(packet);
        }
        if (seen) {
            const int64_t frames = indexOf(last, nominal) - indexOf(first, nominal) + after;
            if (frames > 0)
                reading.frames = frames;
            break;
        }
        if (size <= tail)
            break;
    }
    av_packet_free(&packet);
    return reading;
}
