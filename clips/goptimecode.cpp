/*
 * Reads the time labels in MPEG-2 group-of-pictures headers straight from a file's bytes. A search
 * from the front finds the first valid label, which is the start; another walks back from the end,
 * and the distance between the two labels plus the pictures after the last header is the length in
 * frames. Only the first megabyte and the last four are read.
 */
#include "clips/goptimecode.h"

#include "timecode/timecode.h"

#include <QFile>

#include <utility>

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

// The last header's label in the bytes, and the pictures from it to their end.
std::optional<std::pair<QString, qint64>> lastGop(const QByteArray& tail)
{
    static const QByteArray kGopStart("\x00\x00\x01\xb8", 4);
    static const QByteArray kPictureStart("\x00\x00\x01\x00", 4);
    // A match at 0 has to end the walk, as a start position of -1 would make lastIndexOf begin
    // again from the end.
    for (int at = tail.lastIndexOf(kGopStart); at >= 0; at = at > 0 ? tail.lastIndexOf(kGopStart, at - 1) : -1) {
        const auto label = gopTimecode(tail.mid(at, 8));
        if (!label)
            continue;
        qint64 pictures = 0;
        for (int p = tail.indexOf(kPictureStart, at); p >= 0; p = tail.indexOf(kPictureStart, p + 4))
            ++pictures;
        return std::make_pair(*label, pictures);
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> gopFramesOfFile(const QString& path, const FrameRate& rate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto first = gopTimecode(file.read(1024 * 1024));
    constexpr qint64 kTail = 4 * 1024 * 1024;
    if (!first || !file.seek(qMax<qint64>(0, file.size() - kTail)))
        return std::nullopt;
    const auto last = lastGop(file.readAll());
    if (!last)
        return std::nullopt;
    const auto from = Timecode::fromText(rate.forLabel(*first), *first);
    const auto to = Timecode::fromText(rate.forLabel(last->first), last->first);
    // At 25 frames a second, labels 01:00:00:00 and 01:00:09:13 with 12 pictures from the last
    // header on give 238 + 12 = 250. An end that does not lie after the start, as when the labels
    // pass midnight, gives no count.
    if (!from || !to || to->frames() + last->second <= from->frames())
        return std::nullopt;
    return to->frames() - from->frames() + last->second;
}

std::optional<QString> gopTimecodeOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return gopTimecode(file.read(1024 * 1024));
}
