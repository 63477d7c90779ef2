#pragma once

#include "base/appcontext.h"
#include "settings/prefs.h"

// Loads the stored settings as the window would, without the settings folder's progress lines on
// standard output (that is reserved for results); problems still go to standard error.
void loadSettingsQuietly(Prefs& prefs, const AppContext& ctx);
