#pragma once

#include "base/appcontext.h"
#include "settings/prefs.h"

// Loads the stored settings as the window would, without the settings folder's progress lines on
// standard output (that is reserved for results); problems still go to standard error. The
// command-line tool only reads the settings: it never writes a settings file.
void loadSettingsQuietly(Prefs& prefs, const AppContext& ctx);
