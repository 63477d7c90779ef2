#pragma once

#include "timecode/framerate.h"
#include <QByteArray>

#include <QString>

#include <optional>

// The start time codes an MXF file's header metadata keeps: the material package's (the file as
// an edit of its sources) and the file source package's (the label the camera or recorder gave
// its essence). A tape's physical source package is not counted.
struct MxfTimecodes {
    std::optional<QString> material;
    std::optional<QString> source;
    // The rate the timecode components count at (the source package's where it has one): an
    // audio-only file has no other.
    std::optional<FrameRate> rate;
};

// From the first bytes of an MXF file (its header partition); both empty when there is none.
MxfTimecodes mxfTimecodes(const QByteArray& head);

// The same from the first megabyte of a file.
MxfTimecodes mxfTimecodesOfFile(const QString& path);
