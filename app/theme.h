#pragma once

#include "base/appcontext.h"

class QApplication;

// Registers the theme pack "dark" from the resource folder "themes": the pictures the style sheet
// uses. False when it is missing or cannot be loaded; the program runs on without it.
bool loadThemePack(const AppContext& ctx);

// Applies "style.css" to the whole application; a missing or unreadable file changes nothing.
void applyStyleSheet(QApplication& app, const AppContext& ctx);
