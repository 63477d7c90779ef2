#pragma once

#include "base/platform.h"

#include <QSize>
#include <QVector>

// Where the main window's clip table sits and how wide its columns are, as plain functions.

// Default widths of the clip table's six columns.
QVector<int> defaultColumnWidths(Platform platform);
// Stored widths applied over the defaults; more than three entries count, extra ones are ignored.
QVector<int> columnWidthsFrom(const QVector<int>& stored, Platform platform);

// The clip table follows the window: its size from the window's (its last column stretches to
// fill what the others leave).
QSize fitTable(Platform platform, const QSize& window);

// The smallest window that shows every control of the fixed layout and a few rows of the table;
// below it the option boxes and the Render button would be cut off.
QSize minimumWindowSize(Platform platform);
