#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

// What the group-of-pictures headers of an MPEG-2 video stream say, read from demuxed packets (a
// header split between two transport-stream packets is whole there): the first header's time
// code, and the stream's length in frames counted from the first header's label to the last
// header's, plus the pictures after it to the end of the file. Empty and -1 where they cannot
// be had.
struct GopReading {
    std::string firstTimecode;
    int64_t frames = -1;
};

// Reads from the start of the file, then from near its end; the context is left positioned
// anywhere.
GopReading readGops(AVFormatContext* context, const AVStream* stream);
