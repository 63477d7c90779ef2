#pragma once

// A folder of small recorder files for the scan and first-paint benchmarks.
#include "wavfixture.h"

#include <QDir>
#include <QString>

// `count` broadcast-wave files of `channels` 24-bit channels at 48 kHz, T00000.wav on, each its
// own take a minute after the one before (so each has a row of its own), and a few samples long.
inline bool writeRecorderFiles(const QString& folder, int count, int channels)
{
    for (int take = 0; take < count; ++take) {
        const QByteArray file = wav::file(
            wav::fmt(channels, 48000, 24)
            + wav::bext("sSCENE=1\r\nsTAKE=" + QByteArray::number(take) + "\r\nsSPEED=025.000-ND\r\n", quint64(take) * 48000 * 60)
            + wav::data(QByteArray(144, '\0')));
        if (!wav::write(QDir(folder).filePath(QStringLiteral("T%1.wav").arg(take, 5, 10, QLatin1Char('0'))), file))
            return false;
    }
    return true;
}
