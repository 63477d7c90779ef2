#pragma once

#include "base/platform.h"

#include <QSize>
#include <QVector>

// Where the main window's clip table sits and how wide its columns are, as plain functions.

// Default widths of the clip table's six columns.
QVector<int> defaultColumnWidths(Platform platform);
// Stored widths applied over the defaults; more than three entries count, extra ones are ignored.
QVector<int> columnWidthsFrom(const QVector<int>& stored, Platform platform);

struct TableFit {
    QSize tableSize;
    int lastColumnWidth;
};
// The clip table follows the window: its size from the window's, the last column takes the rest.
TableFit fitTable(Platform platform, const QSize& window, const QVector<int>& columnWidths);
