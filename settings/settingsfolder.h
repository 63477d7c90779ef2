#pragma once

#include "base/platform.h"

#include <QString>

// The per-user data folder of "Tollamere" by "BKW", with "/" separators as Qt's file classes
// take them everywhere:
// %LOCALAPPDATA%\BKW\Tollamere on Windows, ~/Library/Application Support/Tollamere on macOS,
// $XDG_DATA_HOME/Tollamere (by default ~/.local/share/Tollamere) elsewhere.
QString settingsFolder(Platform platform);
