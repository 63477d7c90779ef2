/*
 * Copies the preferences that pairing needs into a SyncSettings, turning the stored colorsystem
 * value into a FrameRate.
 */
#include "sync/syncsettings.h"

SyncSettings syncSettingsFrom(const Prefs& prefs)
{
    SyncSettings settings;
    settings.listRate = FrameRate::fromSetting(prefs.get(setting::colorsystem));
    settings.ffmpeg = prefs.get(setting::FFmpeg);
    settings.patchlist = prefs.patchlist();
    settings.reversedpatch = prefs.get(setting::reversedpatch);
    return settings;
}
