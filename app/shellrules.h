#pragma once

#include "app/appcontext.h"
#include "app/platform.h"

#include <QSize>
#include <QString>
#include <QVector>

// The rules behind the main window's controls, kept apart from the widgets so they can be tested
// as plain functions.

// One entry of the frame-rate menu: its action's object name and the `colorsystem` value it sets.
struct RateEntry {
    const char* objectName;
    const char* value;
};
// The thirteen entries in menu order, "Same as source" ("0") last.
const QVector<RateEntry>& rateEntries();

// True for the rates whose timecode an IRIG-B signal can carry (whole or drop-frame rates).
bool checkFPSforIrig(const QString& colorsystem);

// The warning shown when IRIG search is switched on.
QString irigWarning(const QString& colorsystem);

QString aboutText(const BuildSettings& build);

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

// A path made ready for the system's opener: no redundant separators or "." parts, ".."
// resolved textually, backslashes on Windows.
QString normalisedPath(Platform platform, const QString& path);
