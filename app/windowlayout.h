#pragma once

#include "base/platform.h"

#include <QRect>
#include <QVector>

class Ui_MainWindow;

// How the main window's controls are arranged and how wide the clip table's columns are.

// Default widths of the clip table's eight columns.
QVector<int> defaultColumnWidths(Platform platform);
// Stored widths applied over the defaults; more than three entries count, extra ones are ignored.
QVector<int> columnWidthsFrom(const QVector<int>& stored, Platform platform);

// What one column of the clip table holds: the width its widest cell or header needs, the least
// it can be cut to and still tell its rows apart, and whether it shows.
struct ColumnNeed {
    int needed = 0;
    int least = 0;
    bool hidden = false;
};

// The columns' widths in `room` pixels: each as wide as it needs; where the room is short, the
// columns in `givingWay` are cut first to last, each no further than its least. What is left over
// falls to the last column, which stretches.
QVector<int> fittedColumnWidths(const QVector<ColumnNeed>& columns, int room, const QVector<int>& givingWay);

// Puts the form's controls into layouts in the form's arrangement (source, channels and output
// options side by side, the status line and Render under them, the table below taking what is
// left), so the window shrinks and grows with the screen and its scale.
void arrangeForm(Ui_MainWindow& form);

// A stored window geometry moved and shrunk to lie on the screen's available area, so a window
// saved on a larger or absent screen opens whole. `minimum` is the window's smallest size.
QRect clampToScreen(const QRect& stored, const QRect& available, const QSize& minimum);
