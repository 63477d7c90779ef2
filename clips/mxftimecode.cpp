#include "clips/mxftimecode.h"

#include "timecode/timecode.h"

#include <QFile>
#include <QHash>
#include <QVector>

namespace {

// Header metadata sets are local sets under this key prefix; the byte after it names the set.
const QByteArray kSetPrefix("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01\x01\x01", 14);
// These are compared with the key byte right after the prefix, key[14].
constexpr quint8 kMaterialPackage = 0x36;
constexpr quint8 kSourcePackage = 0x37;
constexpr quint8 kTimecodeComponent = 0x14;
constexpr quint8 kTapeDescriptor = 0x2e;

struct Set {
    quint8 kind = 0;
    QByteArray id; // every set's instance id
    QVector<QByteArray> tracks; // package: its tracks
    QByteArray descriptor; // source package: what its essence is
    QByteArray sequence; // track: its sequence
    QVector<QByteArray> components; // sequence: its components
    std::optional<qint64> start; // timecode component: first frame's count
    int base = 0;
    bool drop = false;
    // track: the rate its edit units run at
    qint64 editRateNumerator = 0;
    qint64 editRateDenominator = 0;
};

// The caller must make sure the bytes are there and number at most eight. The quint8 cast stops a
// byte such as 0xff from being sign-extended over the higher ones.
quint64 bigEndian(const char* at, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | quint8(at[i]);
    return value;
}

// A batch of references: count, item size, items.
QVector<QByteArray> batch(const char* at, int length)
{
    QVector<QByteArray> items;
    if (length < 8)
        return items;
    const quint64 count = bigEndian(at, 4);
    const quint64 size = bigEndian(at + 4, 4);
    // Only 16-byte references are taken. Two of them need 8 + 32 = 40 bytes; a count that claims
    // more than the value holds gives an empty list. The product is taken in 64 bits, so a 32-bit
    // count cannot overflow it.
    if (size != 16 || count * 16 > quint64(length - 8))
        return items;
    for (quint64 i = 0; i < count; ++i)
        items.append(QByteArray(at + 8 + 16 * i, 16));
    return items;
}

Set parseSet(quint8 kind, const char* at, int length)
{
    Set set;
    set.kind = kind;
    for (int pos = 0; pos + 4 <= length;) {
        const int tag = int(bigEndian(at + pos, 2));
        const int size = int(bigEndian(at + pos + 2, 2));
        const char* value = at + pos + 4;
        if (pos + 4 + size > length)
            break;
        if (tag == 0x3c0a && size == 16)
            set.id = QByteArray(value, 16);
        else if (tag == 0x4403)
            set.tracks = batch(value, size);
        else if (tag == 0x4701 && size == 16)
            set.descriptor = QByteArray(value, 16);
        else if (tag == 0x4803 && size == 16)
            set.sequence = QByteArray(value, 16);
        else if (tag == 0x1001)
            set.components = batch(value, size);
        else if (tag == 0x1501 && size == 8)
            set.start = qint64(bigEndian(value, 8));
        else if (tag == 0x1502 && size == 2)
            set.base = int(bigEndian(value, 2));
        else if (tag == 0x1503 && size == 1)
            set.drop = value[0] != 0;
        else if (tag == 0x4b01 && size == 8) {
            set.editRateNumerator = qint64(bigEndian(value, 4));
            set.editRateDenominator = qint64(bigEndian(value + 4, 4));
        }
        pos += 4 + size;
    }
    return set;
}

// The rate a timecode component counts at: its base, drop-frame at 30 and 60 meaning 29.97 and
// 59.94; and where its track's edit rate is that base's 1000/1001 (24000/1001 with a base of 24,
// as audio-only and timed-text files write it), that rate.
std::optional<FrameRate> rateOf(const Set& component, const Set& track)
{
    const bool thousandOne
        = track.editRateDenominator == 1001 && track.editRateNumerator == qint64(component.base) * 1000 && component.base > 0;
    const QString rate = component.base == 30 && component.drop ? QStringLiteral("29.97d")
        : component.base == 60 && component.drop                ? QStringLiteral("59.94d")
                                                                : QString::number(component.base);
    if (thousandOne && !component.drop) {
        if (const auto slower = FrameRate::knownNear(component.base * 1000.0 / 1001.0, 0.005))
            return *slower;
    }
    const auto frameRate = FrameRate::fromText(rate);
    if (!frameRate || frameRate->nominal() < 1)
        return std::nullopt;
    return frameRate.value();
}

std::optional<QString> labelOf(const Set& component, const Set& track)
{
    const auto rate = rateOf(component, track);
    if (!component.start || *component.start < 0 || !rate)
        return std::nullopt;
    const auto tc = Timecode::fromFrames(*rate, *component.start);
    return tc ? std::optional<QString>(tc->text()) : std::nullopt;
}

} // namespace

MxfTimecodes mxfTimecodes(const QByteArray& head)
{
    QHash<QByteArray, Set> sets;
    QVector<QByteArray> packages;
    for (qint64 pos = 0; pos + 17 <= head.size();) {
        const char* key = head.constData() + pos;
        // BER length: short form, or a byte count of up to eight.
        qint64 at = pos + 16;
        quint64 length = quint8(head[int(at)]);
        ++at;
        if (length & 0x80) {
            const int bytes = int(length & 0x7f);
            if (bytes > 8 || at + bytes > head.size())
                break;
            length = bigEndian(head.constData() + at, bytes);
            at += bytes;
        }
        if (length > quint64(head.size() - at))
            break;
        if (QByteArray::fromRawData(key, 14) == kSetPrefix) {
            const Set set = parseSet(quint8(key[14]), head.constData() + at, int(length));
            if (!set.id.isEmpty()) {
                sets.insert(set.id, set);
                if (set.kind == kMaterialPackage || set.kind == kSourcePackage)
                    packages.append(set.id);
            }
        }
        pos = at + qint64(length);
    }

    // A package's timecode component, and the track that holds it.
    const auto componentOf = [&](const Set& package) -> std::pair<const Set*, Set> {
        for (const QByteArray& trackId : package.tracks) {
            const Set track = sets.value(trackId);
            const Set sequence = sets.value(track.sequence);
            for (const QByteArray& componentId : sequence.components) {
                const auto component = sets.find(componentId);
                if (component != sets.end() && component->kind == kTimecodeComponent)
                    return {&*component, track};
            }
        }
        return {nullptr, Set()};
    };
    MxfTimecodes found;
    std::optional<FrameRate> materialRate;
    for (const QByteArray& id : packages) {
        const Set& package = sets[id];
        const auto [component, track] = componentOf(package);
        if (!component)
            continue;
        if (package.kind == kMaterialPackage && !found.material) {
            found.material = labelOf(*component, track);
            materialRate = rateOf(*component, track);
        } else if (package.kind == kSourcePackage && !found.source && sets.value(package.descriptor).kind != kTapeDescriptor) {
            found.source = labelOf(*component, track);
            found.rate = rateOf(*component, track);
        }
    }
    if (!found.rate)
        found.rate = materialRate;
    return found;
}

MxfTimecodes mxfTimecodesOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A shorter file is read whole; sets beyond this first megabyte are not seen.
    return mxfTimecodes(file.read(1024 * 1024));
}
