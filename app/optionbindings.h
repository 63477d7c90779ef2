#pragma once

#include "settings/settingkeys.h"

#include <QVector>

class Mywindow;

// An on/off option of the window: a check box of the form or a checkable menu entry, the setting
// it shows, the window's operation behind it, and whether it is locked while a scan, a pairing or
// a render runs (it would change their result).
struct OptionBinding {
    const char* objectName;
    const Setting<bool>* setting;
    void (Mywindow::*toggle)();
    bool lockedWhileBusy;
};
// Every such option, check boxes first, then the menu entries.
const QVector<OptionBinding>& optionBindings();
