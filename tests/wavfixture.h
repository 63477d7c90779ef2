#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

// WAV files written byte by byte, so every header field is exactly what the test says.
namespace wav {

inline QByteArray u16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray u64(quint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A chunk: id, size (the body's unless given), body, and a zero pad byte after an odd body.
inline QByteArray chunk(const QByteArray& id, const QByteArray& body, bool pad = true, qint64 size = -1)
{
    QByteArray c = id + u32(quint32(size < 0 ? body.size() : size)) + body;
    if (pad && body.size() % 2 == 1)
        c += '\0';
    return c;
}

inline QByteArray fmt(int channels, int rate, int bits)
{
    const quint32 align = quint32(channels) * quint32((bits + 7) / 8);
    return chunk("fmt ",
                 u16(1) + u16(quint16(channels)) + u32(quint32(rate)) + u32(quint32(rate) * align) + u16(quint16(align))
                     + u16(quint16(bits)));
}

// A broadcast-wave extension: 256 bytes of description, then the fixed fields up to the time
// reference at body offset 338, version, and the rest of the 602-byte body zeroed.
inline QByteArray bext(const QByteArray& description, quint64 timeReference)
{
    QByteArray body = description.left(256);
    body += QByteArray(256 - body.size(), '\0');
    body += QByteArray(32, '\0') + QByteArray(32, '\0'); // originator, reference
    body += QByteArray("2019-05-12") + QByteArray("10:11:12");
    body += u64(timeReference);
    body += u16(1);
    body += QByteArray(602 - body.size(), '\0');
    return chunk("bext", body);
}

inline QByteArray data(const QByteArray& audio) { return chunk("data", audio); }

// A whole file: the RIFF (or other) header with the right size, then the chunks.
inline QByteArray file(const QByteArray& chunks, const QByteArray& magic = "RIFF")
{
    return magic + u32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

inline bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace wav
