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
// Empty when the picture carries none, or a clock that tells no time of day (a frame count only, as
// Sony's AVCHD cameras write); nullopt where only decoding can tell (the first picture is
// not a whole IDR frame shown first, or a unit is malformed).
std::optional<std::string> pictureTimingTimecode(const AVCodecParameters* codec, const AVPacket* first);

// What a camcorder writes in its MDPM user data (UUID 17ee8c60-f84d-11d9-8cd6-0800200c9a66, then
// "MDPM"; AVCHD, and Sony's XAVC S): the time code of its picture and the date and time it was
// recorded at, each empty where the message holds none or holds what is no time.
struct CameraPack {
    // "HH:MM:SS:FF", ";" before the frames where frames are dropped.
    std::string timecode;
    // "YYYY-MM-DDTHH:MM:SS", the camera's own clock.
    std::string recorded;
};
// The pack in a packet's SEI units (Annex B, or length-prefixed as `codec`'s avcC says); nullopt
// where it holds none.
std::optional<CameraPack> cameraPackOf(const AVCodecParameters* codec, const AVPacket* packet);
