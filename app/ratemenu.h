#pragma once

#include <QString>
#include <QVector>

class Mywindow;

// One entry of the frame-rate menu: its action's object name, the rate setting it chooses ("0":
// same as source) and the window's operation behind it.
struct RateEntry {
    const char* objectName;
    const char* rate;
    void (Mywindow::*choose)();
};
// The thirteen entries in menu order, "Same as source" last.
const QVector<RateEntry>& rateEntries();
// The rate setting an entry's operation chooses.
QString rateChosenBy(void (Mywindow::*choose)());
