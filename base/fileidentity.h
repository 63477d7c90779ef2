#pragma once

#include "base/platform.h"

#include <QString>
#include <QStringList>

#include <optional>

// The one name the file system knows a path by: links, "." and ".." resolved as far as the path
// exists, the rest appended; lower-case where the system ignores case.
QString fileIdentity(const QString& path, Platform platform);

// The input among `inputs` that `output` names, whatever spelling either uses; empty for none.
QString inputNamedBy(const QString& output, const QStringList& inputs, Platform platform);

// Why `output` may not be written, when it names one of the inputs: "OUT is IN, which this command
// reads; choose another". Nothing when it names none.
std::optional<QString> overwritesInputRefusal(const QString& output, const QStringList& inputs, Platform platform);
