// Feeds arbitrary bytes to the reader of an H.264 first picture's timing message and to the
// reader of a camcorder's MDPM pack: as an Annex B access unit, or as an avcC record and a
// length-prefixed access unit after it. Any bytes must give a time code, none, or "decode it".
#include "probeworker/h264timing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool mp4 = data[0] & 1;
    const size_t recordSize = mp4 ? std::min<size_t>(data[1], size - 2) : 0;
    // The padding libavcodec guarantees after every buffer it hands out.
    std::vector<uint8_t> record(data + 2, data + 2 + recordSize);
    std::vector<uint8_t> unit(data + 2 + recordSize, data + size);
    record.resize(record.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    unit.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    AVCodecParameters* codec = avcodec_parameters_alloc();
    AVPacket* packet = av_packet_alloc();
    codec->extradata = record.data();
    codec->extradata_size = int(recordSize);
    packet->data = unit.data();
    packet->size = int(size - 2 - recordSize);
    const auto timecode = pictureTimingTimecode(codec, packet);
    if (timecode && !timecode->empty() && timecode->size() != 11)
        __builtin_trap();
    const auto pack = cameraPackOf(codec, packet);
    if (pack
        && ((!pack->timecode.empty() && pack->timecode.size() != 11) || (!pack->recorded.empty() && pack->recorded.size() != 19)))
        __builtin_trap();
    codec->extradata = nullptr;
    packet->data = nullptr;
    av_packet_free(&packet);
    avcodec_parameters_free(&codec);
    return 0;
}
