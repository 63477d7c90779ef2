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

// Puts the form's controls into layouts in the form's arrangement (source, channels and output
// options side by side, the status line and Render under them, the table below taking what is
// left), so the window shrinks and grows with the screen and its scale.
void arrangeForm(Ui_MainWindow& form);

// A stored window geometry moved and shrunk to lie on the screen's available area, so a window
// saved on a larger or absent screen opens whole. `minimum` is the window's smallest size.
QRect clampToScreen(const QRect& stored, const QRect& available, const QSize& minimum);
