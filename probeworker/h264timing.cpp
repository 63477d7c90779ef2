#include "h264timing.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/timecode.h>
}

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// A unit's payload (after its header byte) without its emulation-prevention bytes.
std::vector<uint8_t> payloadOf(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(data[i]);
        zeros = data[i] == 0 ? zeros + 1 : 0;
    }
    return out;
}

// Reads bits most significant first; reading past the end marks the reading spoilt.
class Bits {
public:
    Bits(const uint8_t* data, size_t bytes) : data_(data), size_(bytes * 8) {}

    uint32_t u(int n)
    {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value = (value << 1) | bit();
        return value;
    }
    uint32_t ue()
    {
        int zeros = 0;
        while (!bit()) {
            if (++zeros > 31 || spoilt_) {
                spoilt_ = true;
                return 0;
            }
        }
        return ((1u << zeros) - 1) + u(zeros);
    }
    int32_t se()
    {
        const uint32_t k = ue();
        return (k & 1) ? int32_t((k + 1) / 2) : -int32_t(k / 2);
    }
    uint32_t peek(int n)
    {
        Bits copy = *this;
        return copy.u(n);
    }
    int64_t left() const { return int64_t(size_) - int64_t(at_); }
    size_t byteAt() const { return at_ / 8; }
    void skip(int64_t n) { at_ += size_t(n); }
    bool spoilt() const { return spoilt_ || at_ > size_; }

private:
    uint32_t bit()
    {
        if (at_ >= size_) {
            spoilt_ = true;
            return 0;
        }
        const uint32_t b = (data_[at_ / 8] >> (7 - at_ % 8)) & 1;
        ++at_;
        return b;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool spoilt_ = false;
};

// What of a sequence parameter set the first picture's time code depends on.
struct Sps {
    bool separateColourPlane = false;
    bool frameMbsOnly = true;
    int log2MaxFrameNum = 4;
    int pocType = 0;
    int log2MaxPocLsb = 4;
    bool timing = false;
    uint32_t unitsInTick = 0;
    uint32_t timeScale = 0;
    bool hrd = false;
    int cpbRemovalDelayLength = 0;
    int dpbOutputDelayLength = 0;
    int timeOffsetLength = 0;
    bool picStructPresent = false;
};

void skipScalingList(Bits& bits, int size)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !bits.spoilt(); ++j) {
        if (next != 0)
            next = int((int64_t(last) + bits.se()) & 0xff);
        last = next == 0 ? last : next;
    }
}

bool readHrd(Bits& bits, Sps& sps)
{
    const uint32_t count = bits.ue() + 1;
    if (count > 32)
        return false;
    bits.u(8); // bit_rate_scale, cpb_size_scale
    for (uint32_t i = 0; i < count; ++i) {
        bits.ue();
        bits.ue();
        bits.u(1);
    }
    bits.u(5); // initial_cpb_removal_delay_length_minus1
    sps.cpbRemovalDelayLength = int(bits.u(5)) + 1;
    sps.dpbOutputDelayLength = int(bits.u(5)) + 1;
    sps.timeOffsetLength = int(bits.u(5));
    sps.hrd = true;
    return !bits.spoilt();
}

bool readVui(Bits& bits, Sps& sps)
{
    if (bits.u(1) && bits.u(8) == 255) // aspect ratio; 255 gives it in full
        bits.u(32);
    if (bits.u(1)) // overscan
        bits.u(1);
    if (bits.u(1)) { // video signal type
        bits.u(4);
        if (bits.u(1))
            bits.u(24);
    }
    if (bits.u(1)) { // chroma sample location
        bits.ue();
        bits.ue();
    }
    if (bits.u(1)) {
        sps.unitsInTick = bits.u(32);
        sps.timeScale = bits.u(32);
        bits.u(1);
        // The decoder ignores a timing with a zero in it.
        sps.timing = sps.unitsInTick != 0 && sps.timeScale != 0;
    }
    const bool nal = bits.u(1);
    if (nal && !readHrd(bits, sps))
        return false;
    const bool vcl = bits.u(1);
    if (vcl && !readHrd(bits, sps))
        return false;
    if (nal || vcl)
        bits.u(1); // low_delay_hrd_flag
    sps.picStructPresent = bits.u(1);
    return !bits.spoilt();
}

constexpr std::array<unsigned, 14> kChromaProfiles = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135, 144};

// A sequence parameter set's id and content; false for one the decoder would not take.
bool readSps(Bits& bits, unsigned& id, Sps& sps)
{
    const unsigned profile = bits.u(8);
    bits.u(16); // constraint flags, level
    id = bits.ue();
    if (id > 31)
        return false;
    if (std::find(kChromaProfiles.begin(), kChromaProfiles.end(), profile) != kChromaProfiles.end()) {
        const uint32_t chroma = bits.ue();
        if (chroma > 3)
            return false;
        if (chroma == 3)
            sps.separateColourPlane = bits.u(1);
        bits.ue();
        bits.ue();
        bits.u(1);
        if (bits.u(1)) {
            for (int i = 0; i < (chroma == 3 ? 12 : 8); ++i) {
                if (bits.u(1))
                    skipScalingList(bits, i < 6 ? 16 : 64);
            }
        }
    }
    // Lengths are checked as read, before they can overflow.
    const uint32_t frameNumLength = bits.ue() + 4;
    const uint32_t pocType = bits.ue();
    if (frameNumLength < 4 || frameNumLength > 16 || pocType > 2)
        return false;
    sps.log2MaxFrameNum = int(frameNumLength);
    sps.pocType = int(pocType);
    if (sps.pocType == 0) {
        const uint32_t pocLength = bits.ue() + 4;
        if (pocLength < 4 || pocLength > 16)
            return false;
        sps.log2MaxPocLsb = int(pocLength);
    } else if (sps.pocType == 1) {
        bits.u(1);
        bits.se();
        bits.se();
        const uint32_t cycle = bits.ue();
        if (cycle > 255)
            return false;
        for (uint32_t i = 0; i < cycle; ++i)
            bits.se();
    }
    bits.ue(); // max_num_ref_frames
    bits.u(1);
    bits.ue(); // picture size in macroblocks
    bits.ue();
    sps.frameMbsOnly = bits.u(1);
    if (!sps.frameMbsOnly)
        bits.u(1);
    bits.u(1);
    if (bits.u(1)) { // cropping
        for (int i = 0; i < 4; ++i)
            bits.ue();
    }
    if (bits.u(1) && !readVui(bits, sps))
        return false;
    return !bits.spoilt();
}

constexpr int kSlice = 1;
constexpr int kIdrSlice = 5;
constexpr int kSei = 6;
constexpr int kSpsUnit = 7;
constexpr int kPpsUnit = 8;
// Bytes enough for every slice header field read here.
constexpr size_t kSliceHeaderBytes = 64;

bool isSlice(int type) { return type == kSlice || type == kIdrSlice; }

// The units of an access unit, each as a pointer and size from its header byte on.
struct Unit {
    const uint8_t* data;
    size_t size;
};

// The units up to the first slice, whose header alone is handed on: the picture's data after it
// is not scanned.
std::vector<Unit> annexBUnits(const uint8_t* data, size_t size)
{
    std::vector<Unit> units;
    size_t at = 0;
    const auto startAt = [&](size_t from) {
        for (size_t i = from; i + 3 <= size; ++i) {
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
                return i;
        }
        return size;
    };
    at = startAt(0);
    while (at < size) {
        const size_t begin = at + 3;
        if (begin < size && isSlice(data[begin] & 0x1f)) {
            units.push_back({data + begin, std::min(size - begin, kSliceHeaderBytes)});
            break;
        }
        const size_t next = startAt(begin);
        size_t end = next;
        while (end > begin && data[end - 1] == 0)
            --end;
        if (end > begin)
            units.push_back({data + begin, end - begin});
        at = next;
    }
    return units;
}

// Length-prefixed units, as MP4 keeps them, up to the first that does not fit.
std::vector<Unit> prefixedUnits(const uint8_t* data, size_t size, int lengthSize)
{
    std::vector<Unit> units;
    size_t at = 0;
    while (at + size_t(lengthSize) <= size) {
        size_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | data[at + i];
        at += size_t(lengthSize);
        if (length == 0 || length > size - at)
            break;
        units.push_back({data + at, length});
        at += length;
    }
    return units;
}

// The parameter sets in MP4's avcC record.
bool avccUnits(const uint8_t* data, size_t size, std::vector<Unit>& units, int& lengthSize)
{
    if (size < 7)
        return false;
    lengthSize = (data[4] & 3) + 1;
    size_t at = 5;
    for (int list = 0; list < 2; ++list) {
        if (at >= size)
            return false;
        const int count = list == 0 ? data[at] & 0x1f : data[at];
        ++at;
        for (int i = 0; i < count; ++i) {
            if (at + 2 > size)
                return false;
            const size_t length = (size_t(data[at]) << 8) | data[at + 1];
            at += 2;
            if (length == 0 || length > size - at)
                return false;
            units.push_back({data + at, length});
            at += length;
        }
    }
    return true;
}

// A picture-timing message as the decoder reads it: its clock timestamps' time codes, each
// formed at the decoder's rate, the last one being the frame's.
std::optional<std::string> timecodeOf(const std::vector<uint8_t>& message, const Sps& sps)
{
    Bits bits(message.data(), message.size());
    if (sps.hrd) {
        bits.u(sps.cpbRemovalDelayLength);
        bits.u(sps.dpbOutputDelayLength);
    }
    if (!sps.picStructPresent)
        return bits.spoilt() ? std::nullopt : std::optional<std::string>(std::string());
    constexpr std::array<int, 9> kClockTimestamps = {1, 1, 1, 2, 2, 3, 3, 2, 3};
    const uint32_t structure = bits.u(4);
    if (structure >= kClockTimestamps.size())
        return std::nullopt;
    AVRational rate{0, 1};
    if (sps.timing)
        av_reduce(&rate.den, &rate.num, uint32_t(sps.unitsInTick * 2u), sps.timeScale, 1 << 30);
    std::string timecode;
    for (int i = 0; i < kClockTimestamps[structure]; ++i) {
        if (!bits.u(1))
            continue;
        bits.u(3); // ct_type, nuit_field_based_flag
        const uint32_t counting = bits.u(5);
        const bool full = bits.u(1);
        bits.u(1); // discontinuity_flag
        const bool dropped = bits.u(1);
        const int frames = int(bits.u(8));
        int seconds = 0;
        int minutes = 0;
        int hours = 0;
        // A timestamp that is not full takes what it leaves out from the one before it; the first
        // picture has none before it, so only a whole clock names its time of day.
        bool whole = full;
        if (full) {
            seconds = int(bits.u(6));
            minutes = int(bits.u(6));
            hours = int(bits.u(5));
        } else if (bits.u(1)) {
            seconds = int(bits.u(6));
            if (bits.u(1)) {
                minutes = int(bits.u(6));
                if (bits.u(1)) {
                    hours = int(bits.u(5));
                    whole = true;
                }
            }
        }
        // The offset's length comes from the timing parameters; without them only a last
        // timestamp can be read for sure.
        if (!sps.hrd && i + 1 < kClockTimestamps[structure])
            return std::nullopt;
        if (sps.timeOffsetLength > 0)
            bits.u(sps.timeOffsetLength);
        if (!whole) {
            timecode.clear();
            continue;
        }
        const bool drop = dropped && counting > 1 && counting < 7;
        char text[AV_TIMECODE_STR_SIZE];
        av_timecode_make_smpte_tc_string2(text, rate, av_timecode_get_smpte(rate, drop, hours, minutes, seconds, frames), 0, 0);
        timecode = text;
    }
    if (bits.spoilt())
        return std::nullopt;
    return timecode;
}

// An x264 build older than 44 counted the rate at half: the decoder doubles it for those.
bool oldX264(const uint8_t* data, size_t size)
{
    constexpr size_t kUuid = 16;
    if (size <= kUuid)
        return false;
    const std::string text(reinterpret_cast<const char*>(data) + kUuid, size - kUuid);
    int build = 0;
    return std::sscanf(text.c_str(), "x264 - core %d", &build) == 1 && build > 0 && build < 44;
}

constexpr unsigned kPictureTiming = 1;
constexpr unsigned kUserData = 5;

// Hands each message of an SEI unit to `take` (its type, body and size) as the decoder walks
// them; false where the decoder would stop on an error, or `take` says so.
template <typename Take> bool forEachSeiMessage(const std::vector<uint8_t>& payload, Take take)
{
    Bits bits(payload.data(), payload.size());
    while (bits.left() > 16 && bits.peek(16)) {
        unsigned type = 0;
        unsigned size = 0;
        for (uint32_t byte = 255; byte == 255;) {
            if (bits.left() < 8)
                return false;
            byte = bits.u(8);
            type += byte;
        }
        for (uint32_t byte = 255; byte == 255;) {
            if (bits.left() < 8)
                return false;
            byte = bits.u(8);
            size += byte;
        }
        if (int64_t(size) > bits.left() / 8)
            return false;
        if (!take(type, payload.data() + bits.byteAt(), size))
            return false;
        bits.skip(int64_t(size) * 8);
    }
    return true;
}

// The picture-timing message of an SEI unit, as the decoder reads the units before a picture.
bool readSei(const std::vector<uint8_t>& payload, std::optional<std::vector<uint8_t>>& timing)
{
    return forEachSeiMessage(payload, [&](unsigned type, const uint8_t* body, unsigned size) {
        constexpr unsigned kLongestTiming = 40;
        if (type == kPictureTiming) {
            if (size > kLongestTiming)
                return false;
            timing.emplace(body, body + size);
        }
        return !(type == kUserData && oldX264(body, size));
    });
}

// A byte of two decimal digits after the mask `keep` (flags share some bytes); -1 where it is none.
int bcd(uint8_t byte, uint8_t keep)
{
    const int value = byte & keep;
    return (value >> 4) > 9 || (value & 15) > 9 ? -1 : (value >> 4) * 10 + (value & 15);
}

// The entries of an MDPM message, each a tag byte and four bytes, in IEC 61834's pack forms: the
// time code pack (frames, seconds, minutes, hours; the frames byte carries the drop-frame flag)
// and the recording date split over two (zone, century, year, month; day, hours, minutes,
// seconds).
CameraPack readCameraPack(const uint8_t* body, unsigned size)
{
    constexpr unsigned kHead = 21; // the UUID, "MDPM" and the count of entries
    CameraPack pack;
    std::map<int, const uint8_t*> entries;
    for (unsigned i = 0, at = kHead; i < body[20] && at + 5 <= size; ++i, at += 5)
        entries.emplace(body[at], body + at + 1);
    if (const auto timecode = entries.find(0x13); timecode != entries.end()) {
        const uint8_t* v = timecode->second;
        const int frames = bcd(v[0], 0x3f), seconds = bcd(v[1], 0x7f), minutes = bcd(v[2], 0x7f), hours = bcd(v[3], 0x3f);
        if (frames >= 0 && frames < 60 && seconds >= 0 && seconds < 60 && minutes >= 0 && minutes < 60 && hours >= 0
            && hours < 24) {
            char text[64];
            std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", hours, minutes, seconds, (v[0] & 0x40) ? ';' : ':', frames);
            pack.timecode = text;
        }
    }
    const auto date = entries.find(0x18), time = entries.find(0x19);
    if (date != entries.end() && time != entries.end()) {
        const uint8_t* d = date->second;
        const uint8_t* t = time->second;
        const int century = bcd(d[1], 0xff), year = bcd(d[2], 0xff), month = bcd(d[3], 0xff), day = bcd(t[0], 0xff);
        const int hours = bcd(t[1], 0xff), minutes = bcd(t[2], 0xff), seconds = bcd(t[3], 0xff);
        if (century >= 19 && year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hours >= 0 && hours < 24
            && minutes >= 0 && minutes < 60 && seconds >= 0 && seconds < 60) {
            char text[64];
            std::snprintf(text, sizeof text, "%02d%02d-%02d-%02dT%02d:%02d:%02d", century, year, month, day, hours, minutes,
                          seconds);
            pack.recorded = text;
        }
    }
    return pack;
}

// The units of a packet, Annex B or length-prefixed as `codec`'s avcC says, and the parameter
// sets `codec`'s extradata holds; false where its avcC is malformed.
bool packetUnits(const AVCodecParameters* codec, const AVPacket* packet, std::vector<Unit>& units, std::vector<Unit>& sets)
{
    int lengthSize = 0;
    if (codec->extradata_size > 0 && codec->extradata[0] == 1) {
        if (!avccUnits(codec->extradata, size_t(codec->extradata_size), sets, lengthSize))
            return false;
    } else if (codec->extradata_size > 0) {
        sets = annexBUnits(codec->extradata, size_t(codec->extradata_size));
    }
    units = lengthSize > 0 ? prefixedUnits(packet->data, size_t(packet->size), lengthSize)
                           : annexBUnits(packet->data, size_t(packet->size));
    return true;
}

// The units of the first access unit up to its first slice, with the parameter sets before them.
class FirstPicture {
public:
    // False where the decoder might not take a unit as read here.
    bool take(const Unit& unit)
    {
        const int type = unit.data[0] & 0x1f;
        if (type != kSpsUnit && type != kPpsUnit && type != kSei && !isSlice(type))
            return true;
        const size_t size = isSlice(type) ? std::min(unit.size, kSliceHeaderBytes) : unit.size;
        const std::vector<uint8_t> payload = payloadOf(unit.data + 1, size - 1);
        Bits bits(payload.data(), payload.size());
        if (type == kSpsUnit) {
            unsigned id = 0;
            Sps sps;
            if (!readSps(bits, id, sps))
                return false;
            sps_[id] = sps;
        } else if (type == kPpsUnit) {
            const uint32_t id = bits.ue();
            const uint32_t sps = bits.ue();
            if (bits.spoilt() || id > 255 || sps > 31)
                return false;
            pps_[id] = sps;
        } else if (type == kSei) {
            if (!readSei(payload, timing_))
                return false;
        } else {
            slice_ = true;
            return type == kIdrSlice && readSlice(bits);
        }
        return true;
    }
    bool sliceSeen() const { return slice_; }
    std::optional<std::string> timecode() const
    {
        if (!timing_)
            return std::string();
        return timecodeOf(*timing_, active_);
    }

private:
    // The IDR frame shown first: a whole frame, not a field, counted as picture 0.
    bool readSlice(Bits& bits)
    {
        if (bits.ue() != 0)
            return false;
        bits.ue();
        const auto pps = pps_.find(bits.ue());
        if (pps == pps_.end())
            return false;
        const auto sps = sps_.find(pps->second);
        if (sps == sps_.end())
            return false;
        active_ = sps->second;
        if (active_.separateColourPlane)
            bits.u(2);
        bits.u(active_.log2MaxFrameNum);
        if (!active_.frameMbsOnly && bits.u(1))
            return false;
        bits.ue(); // idr_pic_id
        if (active_.pocType == 1 || (active_.pocType == 0 && bits.u(active_.log2MaxPocLsb) != 0))
            return false;
        return !bits.spoilt();
    }

    std::map<unsigned, Sps> sps_;
    std::map<unsigned, unsigned> pps_;
    std::optional<std::vector<uint8_t>> timing_;
    Sps active_;
    bool slice_ = false;
};

} // namespace

std::optional<std::string> pictureTimingTimecode(const AVCodecParameters* codec, const AVPacket* first)
{
    FirstPicture picture;
    std::vector<Unit> sets;
    std::vector<Unit> units;
    if (!packetUnits(codec, first, units, sets))
        return std::nullopt;
    for (const Unit& unit : sets) {
        if (!picture.take(unit))
            return std::nullopt;
    }
    for (const Unit& unit : units) {
        if (!picture.take(unit))
            return std::nullopt;
        if (picture.sliceSeen())
            return picture.timecode();
    }
    return std::nullopt;
}

std::optional<CameraPack> cameraPackOf(const AVCodecParameters* codec, const AVPacket* packet)
{
    static constexpr uint8_t kMdpm[20]
        = {0x17, 0xee, 0x8c, 0x60, 0xf8, 0x4d, 0x11, 0xd9, 0x8c, 0xd6, 0x08, 0x00, 0x20, 0x0c, 0x9a, 0x66, 'M', 'D', 'P', 'M'};
    std::vector<Unit> units;
    std::vector<Unit> sets;
    if (!packetUnits(codec, packet, units, sets))
        return std::nullopt;
    std::optional<CameraPack> found;
    for (const Unit& unit : units) {
        if ((unit.data[0] & 0x1f) != kSei)
            continue;
        forEachSeiMessage(payloadOf(unit.data + 1, unit.size - 1), [&](unsigned type, const uint8_t* body, unsigned size) {
            if (type == kUserData && size > sizeof kMdpm && std::equal(kMdpm, kMdpm + sizeof kMdpm, body))
                found = readCameraPack(body, size);
            return !found;
        });
        if (found)
            return found;
    }
    return std::nullopt;
}
