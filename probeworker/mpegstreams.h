#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

// A program or transport stream (.mpg, .m2ts, .mts, .ts) described from its first and last few
// hundred kilobytes, where the full stream search reads megabytes: the program map or system
// header, each stream's first packets (MPEG-2's sequence header and first group of pictures,
// H.264's parameter sets and first pictures, the audio's frame header) and the time stamps of
// the last packets. The answer is what the full search gives, worked out as it works it out:
// a stream starts at its first packet's time, lasts to its last packet's time and one frame; the
// file from its earliest start to its latest end. None wherever the bytes leave any doubt (a
// stream or descriptor not read here, more than one program, private DVD streams, time stamps
// that jump or wrap, a rate the pictures' times do not keep, field pictures, a packet the
// window does not hold), and the full search answers instead.
struct MpegStreams {
    struct ContextFree {
        void operator()(AVFormatContext* context) const { avformat_free_context(context); }
    };
    // Its streams and format filled in as the full search fills them.
    std::unique_ptr<AVFormatContext, ContextFree> context;
    // What the pictures say besides: "gop_timecode", "gop_frames", "sei_timecode",
    // "mdpm_timecode", "mdpm_recorded".
    nlohmann::json pictures = nlohmann::json::object();
};

std::optional<MpegStreams> readMpegStreams(const char* path);
