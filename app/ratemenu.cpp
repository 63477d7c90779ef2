/*
 * Holds the frame-rate menu as one table and searches it backwards, from a window method to the
 * rate string it stands for.
 */
#include "app/ratemenu.h"

#include "app/mywindow.h"

const QVector<RateEntry>& rateEntries()
{
    static const QVector<RateEntry> entries = {
        {"action23_976", "23.976", &Mywindow::set_23976},
        {"action24", "24", &Mywindow::set_24},
        {"action25", "25", &Mywindow::set_25},
        {"action29_97_drop", "29.97d", &Mywindow::set_2997df},
        {"action29_97_non_drop", "29.97", &Mywindow::set_2997ndf},
        {"action30", "30", &Mywindow::set_30},
        {"action47_952", "47.952", &Mywindow::set_47952},
        {"action48", "48", &Mywindow::set_48},
        {"action50", "50", &Mywindow::set_50},
        {"action59_94drop", "59.94d", &Mywindow::set_5994df},
        {"action59_94_non_drop", "59.94", &Mywindow::set_5994ndf},
        {"action60", "60", &Mywindow::set_60},
        {"actionSame_as_source", "0", &Mywindow::set_autoswitch},
    };
    return entries;
}

QString rateChosenBy(void (Mywindow::*choose)())
{
    // Compares member pointers, so set_2997df gives "29.97d" and set_2997ndf gives "29.97"; a
    // method has to be listed above to be found.
    for (const RateEntry& entry : rateEntries()) {
        if (entry.choose == choose)
            return QString::fromLatin1(entry.rate);
    }
    // A method outside the table gives a null string, distinct from the "0" of same as source.
    return QString();
}
