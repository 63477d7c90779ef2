#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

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
