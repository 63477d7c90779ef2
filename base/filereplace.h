#pragma once

#include "base/result.h"

#include <QString>

// Moves a finished file over its final name in one step: readers see the old file or the new
// one, never a mix, and a link at the final name is replaced, never written through. Anything
// else there that is not a file (a FIFO, a device, a folder) is refused. A failure (WriteFailed)
// carries the system's reason.
Result<void> replaceFile(const QString& from, const QString& to);
