#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The systems layer of MPEG program and transport streams: a window of a file's bytes cut into
// the PES packets of its streams, each with its time stamps and payload, read as libavformat's
// demuxers read them, so that what is worked out from them is what the full search works out.

inline constexpr int64_t kNoTime = INT64_MIN;

struct PesPacket {
    // A transport stream's PID, or a program stream's stream id (0xe0, 0xc0, ...).
    int stream = 0;
    int64_t pts = kNoTime;
    // The presentation time where the header gives no decoding time.
    int64_t dts = kNoTime;
    std::vector<uint8_t> payload;
    // False for a packet the window ends inside.
    bool whole = true;
    // Where in the window its first transport packet is (0 in a program stream).
    size_t at = 0;
};

// What a window held, in the order its packets began; `sound` is false where the bytes broke a
// rule the demuxers would handle in a way of their own (an error flag, scrambling, an MPEG-1
// pack), so nothing read from them is to be trusted.
struct PesReading {
    std::vector<PesPacket> packets;
    bool sound = true;
};

// 188 or 192 (a Blu-ray or AVCHD packet with its 4-byte arrival time) where the file starts with
// a run of transport-stream packets, none otherwise.
std::optional<int> transportPacketSize(const uint8_t* data, size_t size);

struct ElementaryEntry {
    int pid = 0;
    int streamType = 0;
    // From the ISO 639 descriptor, empty where there is none.
    std::string language;
    // Descriptors that name the codec of private data (0x06): AC-3 (0x6a), E-AC-3 (0x7a).
    bool ac3Descriptor = false;
    // A descriptor the reader does not know what the demuxer makes of.
    bool otherDescriptor = false;
};

// The one program of a transport stream, its streams in the order its map lists them; none where
// the first bytes hold no map, more than one program, or an MPEG-4 object descriptor.
struct ProgramMap {
    std::vector<ElementaryEntry> streams;
    // Where the map's packet is in the bytes read.
    size_t at = 0;
};
std::optional<ProgramMap> readProgramMap(const uint8_t* data, size_t size, int packetSize);

// The PES packets of the PIDs `pids` in a window of whole transport-stream packets from `data`
// (which starts at a packet's start).
PesReading transportPes(const uint8_t* data, size_t size, int packetSize, const std::vector<int>& pids);

// True where the file starts with a pack header (MPEG-1 or MPEG-2 systems).
bool startsAsProgramStream(const uint8_t* data, size_t size);

// The stream ids a program stream's first system header names, none where there is none before
// the first PES packet.
std::optional<std::vector<int>> systemHeaderStreams(const uint8_t* data, size_t size);

// The PES packets of a program stream's audio and video streams in a window, from the first
// start code at or after `data`, as the demuxer finds it after a seek. Private streams (DVD's
// AC-3, LPCM, subtitles, navigation) and stream maps mark the reading unsound: their sub-streams
// and codecs are not read here.
PesReading programPes(const uint8_t* data, size_t size);
