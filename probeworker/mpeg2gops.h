#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PesPacket;

// What an MPEG-2 video stream's pictures say, read from demuxed packets (a header split between
// two transport-stream packets is whole there): the first group-of-pictures header's time code,
// and the stream's length in frames from its first picture shown to its last (in a program or
// transport stream by their decoding times, in an elementary stream by counting them).
// Empty and -1 where they cannot be had.
struct GopReading {
    std::string firstTimecode;
    int64_t frames = -1;
};

// Reads from the start of the file, then from near its end; the context is left positioned
// anywhere.
GopReading readGops(AVFormatContext* context, const AVStream* stream);

// The first group-of-pictures header's time code in a stream's bytes, empty where none is.
std::string firstGopTimecode(const uint8_t* data, size_t size);

// Frames from the first picture decoded to the last, both counted, by their decoding times: a
// picture coded as two fields whose second field is decoded half a frame later is one frame.
int64_t framesBetween(int64_t first, int64_t last, AVRational timeBase, double rate);

// The last picture's decoding time, as the parser gives it: the last stamped packet holding a
// picture's start stamps that picture, and any picture after it counts one frame on. None where
// the pictures are not plain frames.
std::optional<int64_t> lastPictureDts(const std::vector<const PesPacket*>& tail, int64_t frameTicks);
