/*
 * Stored settings load only after progress lines and writing are switched off.
 */
#include "cli/clisettings.h"

void loadSettingsQuietly(Prefs& prefs, const AppContext& ctx)
{
    prefs.say = [](const QString&) {};
    prefs.readOnly = true;
    prefs.loadprefs(ctx);
}
