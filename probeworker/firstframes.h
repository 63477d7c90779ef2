#pragma once

#include "mpegsystems.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <vector>

// What libavcodec's parser reads from a stream's first packets: the codec's parameters, as the
// full search takes them before decoding.
struct FirstFrames {
    bool told = false;
    // Whether a frame came out at all: where one did and told too little, more bytes would not
    // tell more.
    bool framed = false;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    int format = -1;
    AVFieldOrder fieldOrder = AV_FIELD_UNKNOWN;
    AVRational rate{0, 1};
    int64_t bitRate = 0;
    int sampleRate = 0;
    int channels = 0;
};

// Reads them from the stream's first packets, as many as it takes for a frame to come out; AAC
// from its first ADTS header alone.
FirstFrames readFirstFrames(AVMediaType type, AVCodecID codec, const std::vector<const PesPacket*>& packets);
