#pragma once

#include "base/result.h"
#include "clips/clipitem.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a recorder's iXML chunk says about a take. Empty texts and missing values: not said.
struct IxmlInfo {
    QString scene;
    QString take;
    // The timecode rate as a rate text ("25", "29.97d", ...), from TIMECODE_RATE and TIMECODE_FLAG.
    std::optional<QString> fps;
    std::optional<qint64> timestampSamples; // since midnight
    std::optional<int> timestampRate; // the rate those samples count at
    std::optional<QString> originationDate; // BEXT/BWF_ORIGINATION_DATE, as written
    RecorderMetadata recorder;
};

// Reads an iXML document (trailing zero padding allowed). Fails only when the XML itself is
// broken; fields it does not know, or cannot read as numbers, are left out.
Result<IxmlInfo> parseIxml(const QByteArray& xml);
