#pragma once

#include <QString>

// Moves a finished file over its final name in one step: readers see the old file or the new
// one, never a mix, and a link at the final name is replaced, never written through. An empty
// text on success, the system's reason otherwise.
QString replaceFile(const QString& from, const QString& to);
