#include "clips/wavreader.h"

#include "clips/ixmlreader.h"
#include "timecode/framerate.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTextCodec>
#include <QtEndian>

#include <cmath>
#include <limits>

namespace {

struct Chunk {
    quint64 position = 0; // of the chunk's id
    quint64 size = 0; // of its body
};

// Reads fixed-size fields at absolute positions, refusing any read past the end.
class FieldReader {
public:
    explicit FieldReader(QIODevice& device) : device_(device), size_(quint64(device.size())) {}

    quint64 size() const { return size_; }

    bool bytes(quint64 position, quint64 count, QByteArray* out)
    {
        if (position > size_ || count > size_ - position)
            return false;
        // Headers are read from windows of the file held in memory: one read brings in every
        // chunk header and field near it, instead of a seek and a read for each. The file's
        // first window stays, so that the format read after a chunk at the end (an iXML chunk
        // after the sound) is not read again.
        Window& window = position + count <= kWindowBytes ? first_ : other_;
        if (!window.holds(position, count) && !fill(window, &window == &first_ ? 0 : position, count))
            return false;
        *out = window.bytes.mid(int(position - window.start), int(count));
        return true;
    }

    template <class T> bool number(quint64 position, T* out)
    {
        QByteArray raw;
        if (!bytes(position, sizeof(T), &raw))
            return false;
        *out = qFromLittleEndian<T>(raw.constData());
        return true;
    }

private:
    static constexpr quint64 kWindowBytes = 64 * 1024;
    struct Window {
        QByteArray bytes;
        quint64 start = 0;
        bool holds(quint64 position, quint64 count) const
        {
            return position >= start && position + count <= start + quint64(bytes.size());
        }
    };

    // Never past the file's end: a read that asks for more costs another to learn it is the end.
    bool fill(Window& window, quint64 start, quint64 count)
    {
        if (!device_.seek(qint64(start)))
            return false;
        window.bytes = device_.read(qint64(qMin(qMax(count, kWindowBytes), size_ - start)));
        window.start = start;
        return window.holds(start, count);
    }

    QIODevice& device_;
    quint64 size_;
    Window first_;
    Window other_;
};

bool isValidUtf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// The text between a line's first "=" and its second "=" (or its end).
QString valueOf(const QString& line) { return line.section(QLatin1Char('='), 1, 1); }

quint64 addCapped(quint64 a, quint64 b)
{
    return a > std::numeric_limits<quint64>::max() - b ? std::numeric_limits<quint64>::max() : a + b;
}

// Real iXML chunks are a few kilobytes; one larger than this is not read.
const quint64 kMaxIxmlBytes = 4 * 1024 * 1024;

bool hasText(const std::optional<QString>& value) { return value && !value->isEmpty(); }

// A date as recorders write it ("2019-05-12", "2019:05:12", "2019/05/12" or "2019.05.12") in the
// form clips carry; nothing for an empty or impossible one.
std::optional<QString> recordingDate(const QString& text)
{
    // Read by hand, not by a pattern: every recording of a scan has one.
    const QString t = text.trimmed();
    const auto digits = [&](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            if (i >= t.size() || !t[i].isDigit() || t[i].unicode() > '9')
                return -1;
            value = value * 10 + (t[i].unicode() - '0');
        }
        return value;
    };
    const auto separator = [&](int at) { return at < t.size() && QStringLiteral("-:/. ").contains(t[at]); };
    const int year = digits(0, 4);
    const int month = digits(5, 2);
    const int day = digits(8, 2);
    if (year < 0 || month < 0 || day < 0 || !separator(4) || !separator(7))
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

void addIxml(FieldReader& in, const Chunk& chunk, WavInfo& info)
{
    QByteArray xml;
    if (chunk.size > kMaxIxmlBytes) {
        info.notes << QStringLiteral("the iXML chunk (%1 bytes) is too large and was not read").arg(chunk.size);
        return;
    }
    if (!in.bytes(chunk.position + 8, chunk.size, &xml)) {
        info.notes << QStringLiteral("the iXML chunk runs past the end of the file and was not read");
        return;
    }
    info.ixml = xml;
    const auto ixml = parseIxml(xml);
    if (!ixml) {
        info.notes << QStringLiteral("the iXML chunk is not valid XML (%1) and was not read").arg(ixml.error());
        return;
    }
    if (!hasText(info.scene) && !ixml->scene.isEmpty())
        info.scene = ixml->scene;
    if (!hasText(info.take) && !ixml->take.isEmpty())
        info.take = ixml->take;
    if (!info.fps && ixml->fps)
        info.fps = ixml->fps;
    if (!info.originationDate && ixml->originationDate)
        info.originationDate = recordingDate(*ixml->originationDate);
    if (info.tc < 0 && ixml->timestampSamples) {
        // The timestamp counts at its own rate, usually the file's.
        const int rate = ixml->timestampRate.value_or(info.samrate);
        info.tc = rate == info.samrate ? *ixml->timestampSamples
                                       : qint64(double(*ixml->timestampSamples) * info.samrate / rate + 0.5);
        info.tcsource = StartSource::Ixml;
    }
    info.recorder = ixml->recorder;
}

QString cutShort(const char* what, quint64 position)
{
    return QStringLiteral("the file ends inside %1 at byte %2").arg(QLatin1String(what)).arg(position);
}

} // namespace

std::optional<QString> wavRateFromValue(const QString& value)
{
    // "029.970-ND", "25.000ND", "29.97-DF", "30.000-NDF": the number by its value, then the mark.
    static const QRegularExpression form(QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]+)?)\\s*-?\\s*([A-Za-z]*)"));
    const auto match = form.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    return wavRateFromNumber(match.captured(1).toDouble(), match.captured(2));
}

std::optional<QString> wavRateFromNumber(double value, const QString& mark)
{
    const auto known = FrameRate::knownNear(value, 0.0005);
    if (!known)
        return std::nullopt;
    const QString upper = mark.toUpper();
    const bool drop = known->canDropFrame() && (upper == QLatin1String("DF") || upper == QLatin1String("D"));
    return known->text() + (drop ? QStringLiteral("d") : QString());
}

namespace {

using ChunkList = QHash<QByteArray, Chunk>;

// Every chunk of the file by its id, the last of an id kept. An RF64 data chunk takes its size
// from the ds64 chunk before it.
Result<ChunkList> listChunks(FieldReader& in)
{
    ChunkList rifflist;
    std::optional<quint64> ds64Size;
    quint64 p = 12;
    while (p < in.size()) {
        QByteArray id;
        quint32 size32 = 0;
        if (!in.bytes(p, 4, &id) || !in.number(p + 4, &size32))
            return Failure{FailureKind::Malformed, cutShort("a chunk header", p)};
        if (!isValidUtf8(id))
            return Failure{FailureKind::Malformed, QStringLiteral("the chunk id at byte %1 is not text").arg(p)};

        if (id == "ds64") {
            quint64 size64 = 0;
            if (!in.number(p + 16, &size64))
                return Failure{FailureKind::Malformed, cutShort("the ds64 data size", p + 16)};
            ds64Size = size64;
        }
        quint64 body = size32;
        if (id == "data" && size32 == 0xFFFFFFFFu) {
            if (!ds64Size)
                return Failure{FailureKind::Malformed,
                               QStringLiteral("the data chunk has an RF64 size but no ds64 chunk precedes it")};
            body = *ds64Size;
        }
        const quint64 rest = in.size() - qMin(in.size(), p + 8);
        if (id == "data" && (body == 0 || body > rest)) {
            // An unfinalised recording (a power cut before the header was written): its audio
            // runs to the end of the file, as recovery tools read it.
            rifflist.insert(id, {p, rest});
            break;
        }
        rifflist.insert(id, {p, body});

        quint64 next = addCapped(addCapped(p, body), 8);
        if (body % 2 == 1 && next < in.size()) {
            quint8 pad = 0;
            if (!in.number(next, &pad))
                return Failure{FailureKind::Malformed, cutShort("the pad byte", next)};
            if (pad == 0)
                ++next;
        }
        // A file that ends right after an odd-sized chunk, without its pad byte, simply ends.
        p = next;
    }
    return rifflist;
}

// Channels, sample rate and length from the fmt chunk and the data chunk's size.
Result<void> takeFormat(FieldReader& in, const Chunk& fmtChunk, const Chunk& data, WavInfo& info)
{
    const quint64 fmt = fmtChunk.position;
    qint16 channels = 0;
    qint32 samplesPerSecond = 0;
    qint16 bitsPerSample = 0;
    quint16 blockAlign = 0;
    if (!in.number(fmt + 10, &channels) || !in.number(fmt + 12, &samplesPerSecond) || !in.number(fmt + 20, &blockAlign)
        || !in.number(fmt + 22, &bitsPerSample))
        return Failure{FailureKind::Malformed, cutShort("the fmt chunk", fmt)};
    if (channels <= 0)
        return Failure{FailureKind::Malformed, QStringLiteral("the format names %1 channels").arg(channels)};
    if (samplesPerSecond <= 0)
        return Failure{FailureKind::Malformed, QStringLiteral("the format names a sample rate of %1").arg(samplesPerSecond)};
    if (bitsPerSample <= 0)
        return Failure{FailureKind::Malformed, QStringLiteral("the format names %1 bits per sample").arg(bitsPerSample)};
    info.numchan = channels;
    info.samrate = samplesPerSecond;
    // The block alignment is the size of one sample frame as stored: 12-bit audio takes 2 bytes
    // a sample. Only a header without one falls back to the bits.
    const double frameBytes = blockAlign > 0 ? double(blockAlign) : double(bitsPerSample) / 8.0 * double(channels);
    info.sampleFrames = double(data.size) / frameBytes;
    info.lengthSeconds = info.sampleFrames / double(samplesPerSecond);
    return {};
}

// Scene, take and rate from the description's lines ("sSCENE=4", "sSPEED=025.000-ND").
void takeDescription(FieldReader& in, quint64 start, WavInfo& info)
{
    QByteArray description;
    if (start < in.size())
        in.bytes(start, qMin<quint64>(256, in.size() - start), &description);
    // The field is zero-padded: what follows the first zero is padding, not text.
    const int zero = description.indexOf('\0');
    if (zero >= 0)
        description.truncate(zero);
    info.bextDescription = QString::fromUtf8(description);
    // Lines end in CR LF, LF or a bare CR (some recorders end the last line so).
    description.replace("\r\n", "\n").replace('\r', '\n');
    for (const QString& line : QString::fromUtf8(description).split(QLatin1Char('\n'))) {
        const QString lower = line.toLower();
        if (lower.contains(QLatin1String("scene=")))
            info.scene = valueOf(line);
        if (lower.contains(QLatin1String("take=")))
            info.take = valueOf(line);
        if ((lower.contains(QLatin1String("speed")) || lower.contains(QLatin1String("framerate")))
            && line.contains(QLatin1Char('='))) {
            if (const auto rate = wavRateFromValue(valueOf(line)))
                info.fps = rate;
        }
    }
}

// The broadcast-wave chunk: the description, the originator, the origination date and the time
// reference.
Result<void> takeBext(FieldReader& in, const Chunk& chunk, WavInfo& info)
{
    const quint64 bext = chunk.position;
    takeDescription(in, bext + 8, info);
    QByteArray originator;
    if (in.bytes(bext + 8 + 256, 32, &originator)) {
        // Zero-padded, as the description is.
        const int zero = originator.indexOf('\0');
        info.bextOriginator = QString::fromLatin1(zero >= 0 ? originator.left(zero) : originator);
    }
    QByteArray date;
    if (in.bytes(bext + 328, 10, &date))
        info.originationDate = recordingDate(QString::fromLatin1(date));
    quint64 reference = 0;
    if (!in.number(bext + 346, &reference))
        return Failure{FailureKind::Malformed, cutShort("the bext time reference", bext + 346)};
    // A reference too large to be a time of day in samples is no reference at all.
    if (reference <= quint64(std::numeric_limits<qint64>::max())) {
        info.tc = qint64(reference);
        info.tcsource = StartSource::Bext;
    }
    return {};
}

} // namespace

Result<WavInfo> parseWav(QIODevice& file)
{
    FieldReader in(file);
    const auto chunks = listChunks(in);
    if (!chunks)
        return chunks.failure();
    const ChunkList& rifflist = chunks.value();
    if (!rifflist.contains("fmt "))
        return Failure{FailureKind::Malformed, QStringLiteral("there is no fmt chunk")};
    if (!rifflist.contains("data"))
        return Failure{FailureKind::Malformed, QStringLiteral("there is no data chunk")};
    WavInfo info;
    if (const auto format = takeFormat(in, rifflist.value("fmt "), rifflist.value("data"), info); !format)
        return format.failure();
    if (rifflist.contains("bext")) {
        if (const auto bext = takeBext(in, rifflist.value("bext"), info); !bext)
            return bext.failure();
    }
    if (rifflist.contains("iXML"))
        addIxml(in, rifflist.value("iXML"), info);
    return info;
}

Result<WavInfo> parseWav(const QString& fullpath)
{
    QFile file(fullpath);
    // The reader holds its own window of the file; Qt's buffer would only copy it twice.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Failure{FailureKind::Unreadable, QStringLiteral("%1: cannot be opened (%2)").arg(fullpath, file.errorString())};
    auto info = parseWav(file);
    if (!info)
        return Failure{info.errorKind(), QStringLiteral("%1: %2").arg(fullpath, info.error())};
    return info;
}
