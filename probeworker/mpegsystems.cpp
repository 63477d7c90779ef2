#include "mpegsystems.h"

#include <algorithm>
#include <map>

namespace {

uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

// A 33-bit time stamp as a PES header holds it: 3, 15 and 15 bits, each followed by a marker.
int64_t timeStamp(const uint8_t* p)
{
    return (int64_t(p[0] & 0x0e) << 29) | (int64_t(be16(p + 1)) >> 1 << 15) | (int64_t(be16(p + 3)) >> 1);
}

// Stream ids whose PES packets carry no header extension, only their bytes.
bool bareStream(int id)
{
    return id == 0xbc || id == 0xbe || id == 0xbf || id == 0xf0 || id == 0xf1 || id == 0xff || id == 0xf2 || id == 0xf8;
}

// A PES packet's header read from its first bytes (its start code included): the time stamps and
// where its payload starts. False where the header is not whole or breaks the layout.
bool readPesHeader(const std::vector<uint8_t>& bytes, PesPacket& pes, size_t& payloadAt)
{
    if (bytes.size() < 9 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1)
        return false;
    if (bareStream(bytes[3])) {
        payloadAt = 6;
        return true;
    }
    if ((bytes[6] & 0xc0) != 0x80)
        return false;
    const int flags = bytes[7];
    const size_t headerLength = bytes[8];
    if (bytes.size() < 9 + headerLength)
        return false;
    const uint8_t* r = bytes.data() + 9;
    if ((flags & 0xc0) == 0x80 && headerLength >= 5) {
        pes.pts = pes.dts = timeStamp(r);
    } else if ((flags & 0xc0) == 0xc0 && headerLength >= 10) {
        pes.pts = timeStamp(r);
        pes.dts = timeStamp(r + 5);
    }
    payloadAt = 9 + headerLength;
    return true;
}

// A transport-stream packet's payload, none for one with only an adaptation field.
struct TsPayload {
    int pid = 0;
    bool unitStart = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool sound = true;
};

TsPayload tsPayload(const uint8_t* packet)
{
    TsPayload p;
    p.pid = int(be16(packet + 1) & 0x1fff);
    p.unitStart = packet[1] & 0x40;
    // An error flag or scrambling: the demuxer's way with them is its own.
    p.sound = packet[0] == 0x47 && !(packet[1] & 0x80) && !(packet[3] & 0xc0);
    const int control = (packet[3] >> 4) & 3;
    size_t at = 4;
    if (control & 2)
        at += 1 + size_t(packet[4]);
    if (!(control & 1) || at >= 188)
        return p;
    p.data = packet + at;
    p.size = 188 - at;
    return p;
}

// A section that starts in a unit-start payload and ends in it: PAT and PMT fit one packet.
bool sectionIn(const TsPayload& p, int tableId, const uint8_t*& body, size_t& bodySize)
{
    if (!p.unitStart || p.size < 1)
        return false;
    const size_t pointer = p.data[0];
    if (1 + pointer + 3 > p.size)
        return false;
    const uint8_t* section = p.data + 1 + pointer;
    const size_t length = be16(section + 1) & 0x0fff;
    if (section[0] != tableId || length < 9 || 1 + pointer + 3 + length > p.size)
        return false;
    // The table's header (id extension, version, section numbers) and CRC-32 around the body.
    body = section + 8;
    bodySize = length - 9;
    return true;
}

void readDescriptors(const uint8_t* data, size_t size, ElementaryEntry& entry)
{
    for (size_t at = 0; at + 2 <= size;) {
        const int tag = data[at];
        const size_t length = data[at + 1];
        const uint8_t* body = data + at + 2;
        if (at + 2 + length > size) {
            entry.otherDescriptor = true;
            return;
        }
        if (tag == 0x0a && length == 4)
            entry.language.assign(reinterpret_cast<const char*>(body), 3);
        else if (tag == 0x6a)
            entry.ac3Descriptor = true;
        else if (tag != 0x52 && tag != 0x05)
            // Stream identifiers (0x52) and registrations change nothing the prober tells here (the
            // stream types read are the same under every registration); others might.
            entry.otherDescriptor = true;
        at += 2 + length;
    }
}

// Whether a program's own descriptors hold an MPEG-4 initial object descriptor (0x1d), by
// which the demuxer would read its streams in a way of their own.
bool objectDescriptorIn(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + 2 <= size; at += 2 + size_t(data[at + 1]))
        if (data[at] == 0x1d)
            return true;
    return false;
}

// A program stream's PES header from `at` (after the packet's length), MPEG-1 or MPEG-2, read as
// the demuxer reads it: stuffing, a buffer size, the time stamps. Where its payload starts, none
// for a header the demuxer would read in a way of its own (a PES extension, which may name
// another stream; a header that does not fit).
std::optional<size_t> programPesHeader(const uint8_t* data, size_t end, size_t at, size_t length, PesPacket& pes)
{
    int64_t left = int64_t(length);
    uint8_t c = 0xff;
    while (c == 0xff) {
        if (left < 1 || at >= end)
            return std::nullopt;
        c = data[at++];
        --left;
    }
    if ((c & 0xc0) == 0x40) {
        if (at + 2 > end)
            return std::nullopt;
        c = data[at + 1];
        at += 2;
        left -= 2;
    }
    if ((c & 0xe0) == 0x20) {
        const bool both = c & 0x10;
        if (at + (both ? 9 : 4) > end)
            return std::nullopt;
        pes.pts = pes.dts = timeStamp(data + at - 1);
        at += 4;
        left -= 4;
        if (both) {
            pes.dts = timeStamp(data + at);
            at += 5;
            left -= 5;
        }
    } else if ((c & 0xc0) == 0x80) {
        if (at + 2 > end)
            return std::nullopt;
        const int flags = data[at];
        const int64_t headerLength = data[at + 1];
        at += 2;
        left -= 2;
        if (headerLength > left || (flags & 0x01) || at + size_t(headerLength) > end)
            return std::nullopt;
        left -= headerLength;
        if (flags & 0x80) {
            if (headerLength < ((flags & 0x40) ? 10 : 5))
                return std::nullopt;
            pes.pts = pes.dts = timeStamp(data + at);
            if (flags & 0x40)
                pes.dts = timeStamp(data + at + 5);
        }
        at += size_t(headerLength);
    } else if (c != 0x0f) {
        return std::nullopt;
    }
    if (left < 0)
        return std::nullopt;
    return at;
}

} // namespace

std::optional<int> transportPacketSize(const uint8_t* data, size_t size)
{
    for (const int packet : {188, 192}) {
        const size_t offset = packet == 192 ? 4 : 0;
        constexpr size_t kRun = 8;
        bool run = size >= offset + kRun * packet;
        for (size_t i = 0; run && i < kRun; ++i)
            run = data[offset + i * size_t(packet)] == 0x47;
        if (run)
            return packet;
    }
    return std::nullopt;
}

std::optional<ProgramMap> readProgramMap(const uint8_t* data, size_t size, int packetSize)
{
    const size_t offset = packetSize == 192 ? 4 : 0;
    int pmtPid = -1;
    for (size_t at = offset; at + 188 <= size; at += size_t(packetSize)) {
        const TsPayload p = tsPayload(data + at);
        const uint8_t* body = nullptr;
        size_t bodySize = 0;
        if (pmtPid < 0 && p.pid == 0 && sectionIn(p, 0x00, body, bodySize)) {
            for (size_t i = 0; i + 4 <= bodySize; i += 4) {
                const int number = int(be16(body + i));
                if (number == 0)
                    continue; // the network PID
                if (pmtPid >= 0)
                    return std::nullopt;
                pmtPid = int(be16(body + i + 2) & 0x1fff);
            }
            continue;
        }
        if (pmtPid < 0 || p.pid != pmtPid || !sectionIn(p, 0x02, body, bodySize) || bodySize < 4)
            continue;
        ProgramMap map;
        map.at = at;
        const size_t infoLength = be16(body + 2) & 0x0fff;
        if (4 + infoLength > bodySize)
            return std::nullopt;
        if (objectDescriptorIn(body + 4, infoLength))
            return std::nullopt;
        for (size_t i = 4 + infoLength; i + 5 <= bodySize;) {
            ElementaryEntry entry;
            entry.streamType = body[i];
            entry.pid = int(be16(body + i + 1) & 0x1fff);
            const size_t esInfo = be16(body + i + 3) & 0x0fff;
            if (i + 5 + esInfo > bodySize)
                return std::nullopt;
            readDescriptors(body + i + 5, esInfo, entry);
            map.streams.push_back(entry);
            i += 5 + esInfo;
        }
        return map;
    }
    return std::nullopt;
}

PesReading transportPes(const uint8_t* data, size_t size, int packetSize, const std::vector<int>& pids)
{
    PesReading reading;
    // Each PID's packet being gathered: its index in `packets` and its bytes so far.
    using Gathering = std::map<int, std::pair<size_t, std::vector<uint8_t>>>;
    Gathering open;
    // A packet ends where the PID's next begins; one the window ends inside is whole only where
    // its stated length is all in.
    const auto close = [&](Gathering::iterator it, bool windowEnds) {
        PesPacket& pes = reading.packets[it->second.first];
        std::vector<uint8_t>& bytes = it->second.second;
        const size_t stated = bytes.size() >= 6 ? be16(bytes.data() + 4) : 0;
        pes.whole = !windowEnds || (stated > 0 && bytes.size() >= 6 + stated);
        // What follows a packet of a stated length in its last transport packet is not its own.
        if (stated > 0 && bytes.size() > 6 + stated)
            bytes.resize(6 + stated);
        size_t payloadAt = 0;
        if (readPesHeader(bytes, pes, payloadAt))
            pes.payload.assign(bytes.begin() + long(payloadAt), bytes.end());
        else
            pes.whole = false;
        open.erase(it);
    };
    const size_t offset = packetSize == 192 ? 4 : 0;
    for (size_t at = offset; at + 188 <= size; at += size_t(packetSize)) {
        const TsPayload p = tsPayload(data + at);
        if (std::find(pids.begin(), pids.end(), p.pid) == pids.end())
            continue;
        reading.sound = reading.sound && p.sound;
        if (p.unitStart) {
            if (const auto it = open.find(p.pid); it != open.end())
                close(it, false);
            PesPacket pes;
            pes.stream = p.pid;
            pes.at = at;
            reading.packets.push_back(pes);
            open[p.pid] = {reading.packets.size() - 1, {}};
        }
        auto it = open.find(p.pid);
        if (it != open.end() && p.data)
            it->second.second.insert(it->second.second.end(), p.data, p.data + p.size);
    }
    // What the window ends inside still counts, as the demuxer gives it at the file's end.
    while (!open.empty())
        close(open.begin(), true);
    return reading;
}

// An MPEG-2 pack header is 14 bytes and its stuffing, an MPEG-1 one 12.
size_t packHeaderSize(const uint8_t* pack) { return (pack[4] & 0xc0) == 0x40 ? 14 + (pack[13] & 7) : 12; }

bool startsAsProgramStream(const uint8_t* data, size_t size)
{
    return size >= 14 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xba
        && ((data[4] & 0xc0) == 0x40 || (data[4] & 0xf0) == 0x20);
}

std::optional<std::vector<int>> systemHeaderStreams(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + 6 <= size;) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1)
            return std::nullopt;
        const int code = data[at + 3];
        if (code == 0xba) {
            if (at + 14 > size)
                return std::nullopt;
            at += packHeaderSize(data + at);
            continue;
        }
        if (code != 0xbb)
            return std::nullopt;
        const size_t length = be16(data + at + 4);
        if (at + 6 + length > size || length < 6)
            return std::nullopt;
        std::vector<int> ids;
        for (size_t i = at + 12; i + 3 <= at + 6 + length; i += 3)
            ids.push_back(data[i]);
        return ids;
    }
    return std::nullopt;
}

PesReading programPes(const uint8_t* data, size_t size)
{
    PesReading reading;
    size_t at = 0;
    while (true) {
        // The next start code, as the demuxer looks for it: any 00 00 01 xx.
        while (at + 4 <= size && !(data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1))
            ++at;
        if (at + 6 > size)
            break;
        const int code = data[at + 3];
        const size_t length = be16(data + at + 4);
        // A stream map may give a video stream another codec than the demuxer's guess.
        if (code == 0xbc)
            reading.sound = false;
        if (code == 0xbe || code == 0xbc) {
            at += 6 + length;
            continue;
        }
        if (code == 0xbd || code == 0xbf || code == 0xfd)
            reading.sound = false;
        const bool audio = code >= 0xc0 && code <= 0xdf;
        const bool video = code >= 0xe0 && code <= 0xef;
        if (!audio && !video) {
            at += 4;
            continue;
        }
        PesPacket pes;
        pes.stream = code;
        const size_t end = std::min(size, at + 6 + length);
        const std::optional<size_t> payload = programPesHeader(data, end, at + 6, length, pes);
        if (!payload) {
            reading.sound = false;
            at += 4;
            continue;
        }
        pes.whole = at + 6 + length <= size;
        if (*payload < end)
            pes.payload.assign(data + *payload, data + end);
        reading.packets.push_back(std::move(pes));
        at = end;
    }
    return reading;
}
