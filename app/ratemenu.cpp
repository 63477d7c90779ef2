#include "app/ratemenu.h"

const QVector<RateEntry>& rateEntries()
{
    // In the order of the menu's rates.
    static const char* const kObjectNames[] = {
        "action23_976",         "action24", "action25", "action29_97_drop", "action29_97_non_drop", "action30",
        "action47_952",         "action48", "action50", "action59_94drop",  "action59_94_non_drop", "action60",
        "actionSame_as_source",
    };
    static const QVector<RateEntry> entries = [] {
        QVector<RateEntry> list;
        const QVector<FrameRate>& rates = FrameRate::menuRates();
        for (int i = 0; i < rates.size(); ++i)
            list << RateEntry{kObjectNames[i], rates[i]};
        return list;
    }();
    return entries;
}
