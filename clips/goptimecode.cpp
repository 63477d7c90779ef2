#include "clips/goptimecode.h"

#include "timecode/timecode.h"

#include <QFile>
#include <QPair>
#include <QVector>

#include <cmath>

std::optional<QString> gopTimecode(const QByteArray& head)
{
    // The length is given because the bytes begin with zeros, where a plain C string would end.
    static const QByteArray kGopStart("\x00\x00\x01\xb8", 4);
    for (int at = head.indexOf(kGopStart); at >= 0 && at + 8 <= head.size(); at = head.indexOf(kGopStart, at + 1)) {
        // 25 bits: drop flag, hours (5), minutes (6), a marker bit, seconds (6), pictures (6).
        const quint32 bits = (quint32(quint8(head[at + 4])) << 24) | (quint32(quint8(head[at + 5])) << 16)
            | (quint32(quint8(head[at + 6])) << 8) | quint32(quint8(head[at + 7]));
        // For example, the bytes 04 28 62 00 hold hour 1, minute 2, marker 1, second 3 and picture
        // 4, giving "01:02:03:04"; with 84 as the first byte the drop flag is set and the text is
        // "01:02:03;04".
        const bool drop = bits >> 31;
        const int hours = int((bits >> 26) & 0x1f);
        const int minutes = int((bits >> 20) & 0x3f);
        const bool marker = (bits >> 19) & 1;
        const int seconds = int((bits >> 13) & 0x3f);
        const int pictures = int((bits >> 7) & 0x3f);
        // The bit fields have room for values such as hour 31, so a match that holds no valid
        // label is passed over and the search goes on.
        if (!marker || hours > 23 || minutes > 59 || seconds > 59 || pictures > 59)
            continue;
        const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds)
            + (drop ? QLatin1Char(';') : QLatin1Char(':')) + two(pictures);
    }
    return std::nullopt;
}

namespace {

// Pictures by their start codes: a picture coded as one field of two (its coding extension's
// structure 1 or 2) is half a frame, one without the extension (MPEG-1) a frame.
struct PictureCount {
    qint64 frames = 0;
    qint64 fields = 0;
    bool picture = false; // a picture whose extension has not come yet

    // Scans the start codes that begin before `limit`; where the scan stopped.
    int scan(const QByteArray& bytes, int from, int limit)
    {
        const auto byte = [&](int i) { return quint8(bytes[i]); };
        int at = from;
        while (at < limit) {
            if (at + 3 >= bytes.size() || byte(at) != 0 || byte(at + 1) != 0 || byte(at + 2) != 1) {
                ++at;
                continue;
            }
            if (byte(at + 3) == 0x00) {
                frames += picture ? 1 : 0;
                picture = true;
            } else if (byte(at + 3) == 0xb5 && picture && at + 6 < bytes.size() && (byte(at + 4) >> 4) == 8) {
                ++((byte(at + 6) & 3) == 3 ? frames : fields);
                picture = false;
            }
            at += 4;
        }
        return at;
    }
    double total() const { return double(frames + (picture ? 1 : 0)) + double(fields) / 2; }
};

// A program or transport stream's video: the bytes of its PES packets' payloads, and each PES
// header's decoding time (90 kHz) at the place in those bytes where its data begins.
struct VideoPayload {
    QByteArray bytes;
    QVector<QPair<int, qint64>> times;
};

// A PES header's decoding time: its DTS, else its PTS (which is then the DTS too). MPEG-2 headers
// have a flags byte and a header length; MPEG-1 headers (in MPEG-1 program streams) have stuffing,
// an optional buffer size, then the times.
std::optional<qint64> pesTime(const QByteArray& pes, int* headerEnd)
{
    const auto byte = [&](int i) { return quint8(pes[i]); };
    const auto time = [&](int at) {
        return (qint64((byte(at) >> 1) & 7) << 30) | (qint64(byte(at + 1)) << 22) | (qint64(byte(at + 2) >> 1) << 15)
            | (qint64(byte(at + 3)) << 7) | qint64(byte(at + 4) >> 1);
    };
    if (pes.size() < 9)
        return std::nullopt;
    if ((byte(6) & 0xc0) == 0x80) {
        *headerEnd = 9 + byte(8);
        const int flags = byte(7) >> 6;
        const int at = flags == 3 && pes.size() >= 19 ? 14 : flags >= 2 && pes.size() >= 14 ? 9 : -1;
        return at < 0 ? std::nullopt : std::optional<qint64>(time(at));
    }
    int at = 6;
    while (at < pes.size() && at < 6 + 16 && byte(at) == 0xff)
        ++at;
    if (at + 2 < pes.size() && (byte(at) & 0xc0) == 0x40)
        at += 2;
    if (at >= pes.size())
        return std::nullopt;
    if ((byte(at) & 0xf0) == 0x20 && at + 5 <= pes.size()) {
        *headerEnd = at + 5;
        return time(at);
    }
    if ((byte(at) & 0xf0) == 0x30 && at + 10 <= pes.size()) {
        *headerEnd = at + 10;
        return time(at + 5);
    }
    *headerEnd = at + 1;
    return std::nullopt;
}

bool videoPesStart(const QByteArray& bytes, int at)
{
    return at + 4 <= bytes.size() && bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1
        && (quint8(bytes[at + 3]) & 0xf0) == 0xe0;
}

void takePes(VideoPayload& video, const QByteArray& pes)
{
    int headerEnd = 0;
    const auto time = pesTime(pes, &headerEnd);
    if (time)
        video.times.append({int(video.bytes.size()), *time});
    video.bytes += pes.mid(qMin(headerEnd > 0 ? headerEnd : 9, int(pes.size())));
}

VideoPayload videoOf(const QByteArray& bytes)
{
    VideoPayload video;
    // A transport stream: packets of 188 bytes (192 in M2TS), each starting with 0x47.
    for (const int stride : {188, 192}) {
        for (int first = 0; first < stride && first + 2 * stride < bytes.size(); ++first) {
            if (bytes[first] != 0x47 || bytes[first + stride] != 0x47 || bytes[first + 2 * stride] != 0x47)
                continue;
            int pid = -1;
            QByteArray pes;
            for (int at = first; at + 188 <= bytes.size(); at += stride) {
                const auto byte = [&](int i) { return quint8(bytes[at + i]); };
                if (byte(0) != 0x47)
                    continue;
                const int packetPid = ((byte(1) & 0x1f) << 8) | byte(2);
                const bool unitStart = byte(1) & 0x40;
                const int control = (byte(3) >> 4) & 3;
                const int start = 4 + ((control & 2) ? 1 + byte(4) : 0);
                if (!(control & 1) || start >= 188)
                    continue;
                const QByteArray payload = bytes.mid(at + start, 188 - start);
                if (pid < 0 && unitStart && videoPesStart(payload, 0))
                    pid = packetPid;
                if (packetPid != pid)
                    continue;
                if (unitStart) {
                    if (!pes.isEmpty())
                        takePes(video, pes);
                    pes = payload;
                } else if (!pes.isEmpty()) {
                    pes += payload;
                }
            }
            if (!pes.isEmpty())
                takePes(video, pes);
            return video;
        }
    }
    // A program stream: video PES packets among packs and other streams, each with its length.
    for (int at = 0; at + 9 <= bytes.size(); ++at) {
        if (!videoPesStart(bytes, at))
            continue;
        const int length = (quint8(bytes[at + 4]) << 8) | quint8(bytes[at + 5]);
        const int size = length > 0 ? 6 + length : int(bytes.size()) - at;
        takePes(video, bytes.mid(at, size));
        at += size - 1;
    }
    return video;
}

std::optional<qint64> elementaryFrames(QFile& file)
{
    constexpr qint64 kChunk = 4 * 1024 * 1024;
    PictureCount count;
    QByteArray window;
    for (;;) {
        const QByteArray chunk = file.read(kChunk);
        const bool last = chunk.isEmpty() || file.atEnd();
        window += chunk;
        // A start code and the three bytes after it may run into the next chunk: they wait for it.
        window = window.mid(count.scan(window, 0, last ? int(window.size()) : int(window.size()) - 6));
        if (last)
            break;
    }
    const qint64 total = std::llround(count.total());
    return total > 0 ? std::optional<qint64>(total) : std::nullopt;
}

} // namespace

std::optional<qint64> mpeg2FramesOfFile(const QString& path, bool elementary, const FrameRate& rate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (elementary)
        return elementaryFrames(file);
    // From the first picture's decoding time to the last timed one's, and the pictures after it.
    const VideoPayload head = videoOf(file.read(1024 * 1024));
    constexpr qint64 kTail = 4 * 1024 * 1024;
    if (head.times.isEmpty() || !file.seek(qMax<qint64>(0, file.size() - kTail)))
        return std::nullopt;
    const VideoPayload tail = videoOf(file.readAll());
    if (tail.times.isEmpty())
        return std::nullopt;
    qint64 span = tail.times.last().second - head.times.first().second;
    // Decoding times count in 33 bits and wrap.
    if (span < 0)
        span += qint64(1) << 33;
    PictureCount after;
    after.scan(tail.bytes, tail.times.last().first, int(tail.bytes.size()));
    const qint64 total = std::llround(double(span) * rate.value() / 90000.0 + after.total());
    return total > 0 ? std::optional<qint64>(total) : std::nullopt;
}

std::optional<QString> gopTimecodeOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return gopTimecode(file.read(1024 * 1024));
}
