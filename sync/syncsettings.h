#pragma once

#include "settings/prefs.h"
#include "sync/soundsync.h"

// Pairing's settings as the settings record holds them: the list's rate, FFmpeg, and the ticked
// channels the render mixes.
SyncSettings syncSettingsFrom(const Prefs& prefs);
