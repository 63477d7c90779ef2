#include "mpeg2gops.h"

#include "mpegsystems.h"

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

// A group-of-pictures header's label from the 4 bytes after its start code: drop flag, hours
// (5), minutes (6), a marker bit, seconds (6), pictures (6). Fields out of their range are no
// header.
bool labelOf(const uint8_t* p, GopLabel* label)
{
    const uint32_t bits = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    GopLabel l;
    l.drop = bits >> 31;
    l.hours = int((bits >> 26) & 0x1f);
    l.minutes = int((bits >> 20) & 0x3f);
    const bool marker = (bits >> 19) & 1;
    l.seconds = int((bits >> 13) & 0x3f);
    l.pictures = int((bits >> 7) & 0x3f);
    if (!marker || l.hours > 23 || l.minutes > 59 || l.seconds > 59 || l.pictures > 59)
        return false;
    *label = l;
    return true;
}

// The first group-of-pictures header in bytes. A group's header comes before its first picture,
// so where `beforePicture` the search ends at a picture's start code: the picture data after it
// need not be read.
bool gopIn(const uint8_t* data, size_t size, bool beforePicture, GopLabel* label)
{
    for (size_t at = 0; at + 8 <= size; ++at) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1)
            continue;
        if (data[at + 3] == 0x00 && beforePicture)
            return false;
        if (data[at + 3] == 0xb8 && labelOf(data + at + 4, label))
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

// A picture's decoding time in the stream's time base: pictures are decoded one a frame in the
// order they are stored, so the first's and the last's tell how many there are, whether or not
// each carries a presentation time of its own. None for a packet without one.
bool decodingTime(const AVPacket* packet, int64_t* dts)
{
    if (packet->dts == AV_NOPTS_VALUE)
        return false;
    *dts = packet->dts;
    return true;
}

// Where an MPEG-2 picture starts (00 00 01 00) in bytes, and whether each is a whole progressive
// or interlaced frame shown once, by its coding extension.
struct Pictures {
    int count = 0;
    bool plain = true;
};

Pictures picturesIn(const std::vector<uint8_t>& bytes)
{
    Pictures pictures;
    bool extensionDue = false;
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (bytes[at] != 0 || bytes[at + 1] != 0 || bytes[at + 2] != 1)
            continue;
        const uint8_t code = bytes[at + 3];
        if (code == 0x00) {
            ++pictures.count;
            extensionDue = true;
        } else if (code == 0xb5 && extensionDue && at + 8 > bytes.size()) {
            break;
        } else if (code == 0xb5 && extensionDue && (bytes[at + 4] >> 4) == 8) {
            // picture_structure (2 bits) and repeat_first_field in the coding extension.
            const int structure = bytes[at + 6] & 3;
            const bool repeated = bytes[at + 7] & 0x02;
            pictures.plain = pictures.plain && structure == 3 && !repeated;
            extensionDue = false;
        } else if (code >= 0x01 && code <= 0xaf && extensionDue) {
            pictures.plain = false;
        }
    }
    // A picture cut off before its coding extension tells nothing of its kind.
    pictures.plain = pictures.plain && !extensionDue;
    return pictures;
}

} // namespace

GopReading readGops(AVFormatContext* context, const AVStream* stream)
{
    GopReading reading;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return reading;
    const double rate = av_q2d(stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate);
    // An elementary stream has no times of its own: its pictures are counted to its end, a packet
    // a frame (the parser joins a picture's two fields).
    const char* format = context->iformat ? context->iformat->name : "";
    const bool elementary = std::strcmp(format, "mpegvideo") == 0;
    // Other containers (MXF, QuickTime) name their length exactly.
    const bool counted = elementary || std::strcmp(format, "mpeg") == 0 || std::strcmp(format, "mpegts") == 0;
    GopLabel first;
    bool found = false;
    int64_t earliest = 0;
    bool timed = false;
    int64_t pictures = 0;
    // The first header comes with the first pictures. Pictures are decoded in the order they are
    // stored, so the first one timed is decoded first: once both are found nothing more at the
    // start is needed (an elementary stream's pictures are all counted).
    constexpr int kPacketsToTry = 256;
    for (int read = 0; (elementary || (read < kPacketsToTry && !(found && timed))) && av_read_frame(context, packet) >= 0;
         ++read) {
        if (packet->stream_index == stream->index) {
            ++pictures;
            if (!found)
                found = gopIn(packet->data, size_t(packet->size), true, &first);
            int64_t dts = 0;
            if (!timed && decodingTime(packet, &dts)) {
                earliest = dts;
                timed = true;
            }
        }
        av_packet_unref(packet);
    }
    if (found)
        reading.firstTimecode = text(first);
    if (elementary) {
        reading.frames = pictures > 0 ? pictures : -1;
        av_packet_free(&packet);
        return reading;
    }
    // The length is the pictures' own, from the first decoded to the last, never the headers'
    // labels (which encoders leave at zero, let jump, or count in fields). Every reach ends at the
    // file's end, so any that holds a timed picture gives the last picture's decoding time; where
    // the last megabyte holds none (a group of pictures seldom takes 2 MB), 2, then 4 MB are read.
    constexpr std::array<int64_t, 3> kTails = {1024 * 1024, 2 * 1024 * 1024, 4 * 1024 * 1024};
    const int64_t size = context->pb ? avio_size(context->pb) : -1;
    for (const int64_t tail : kTails) {
        if (!counted || !timed || rate <= 0 || size <= 0
            || av_seek_frame(context, -1, size > tail ? size - tail : 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_ANY) < 0)
            break;
        int64_t latest = 0;
        bool seen = false;
        while (av_read_frame(context, packet) >= 0) {
            int64_t pts = 0;
            if (packet->stream_index == stream->index && decodingTime(packet, &pts) && (!seen || pts > latest)) {
                latest = pts;
                seen = true;
            }
            av_packet_unref(packet);
        }
        if (seen) {
            // Times that wrapped or ran backwards tell no length.
            if (latest >= earliest)
                reading.frames = framesBetween(earliest, latest, stream->time_base, rate);
            break;
        }
        if (size <= tail)
            break;
    }
    av_packet_free(&packet);
    return reading;
}

std::string firstGopTimecode(const uint8_t* data, size_t size)
{
    GopLabel label;
    return gopIn(data, size, false, &label) ? text(label) : std::string();
}

int64_t framesBetween(int64_t first, int64_t last, AVRational timeBase, double rate)
{
    const double span = double(last - first) * av_q2d(timeBase) * rate;
    return int64_t(span + 1e-6) + 1;
}

// The last picture's decoding time, as the parser gives it: the last stamped packet holding a
// picture's start stamps that picture, and any picture after it counts one frame on. None where
// the pictures are not plain frames.
std::optional<int64_t> lastPictureDts(const std::vector<const PesPacket*>& tail, int64_t frameTicks)
{
    for (size_t i = tail.size(); i-- > 0;) {
        if (tail[i]->dts == kNoTime)
            continue;
        if (picturesIn(tail[i]->payload).count == 0)
            return std::nullopt;
        // The stream from there on as the parser sees it: a header may run on into the next
        // packet.
        std::vector<uint8_t> rest;
        for (size_t j = i; j < tail.size(); ++j)
            rest.insert(rest.end(), tail[j]->payload.begin(), tail[j]->payload.end());
        const Pictures pictures = picturesIn(rest);
        if (!pictures.plain)
            return std::nullopt;
        return tail[i]->dts + (pictures.count - 1) * frameTicks;
    }
    return std::nullopt;
}
