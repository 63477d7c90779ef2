#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <optional>
#include <string>

// The time code an H.264 decoder attaches to a stream's first picture, read from its
// picture-timing message and the parameter sets it depends on, without decoding: the form and
// the rate the decoder gives it are the same. `codec` gives the parameter sets in its extradata
// (MP4's avcC), `first` is the stream's first packet (an access unit, Annex B or length-prefixed).
// Empty when the picture carries none; nullopt where only decoding can tell (the first picture is
// not a whole IDR frame shown first, or a unit is malformed).
std::optional<std::string> pictureTimingTimecode(const AVCodecParameters* codec, const AVPacket* first);
