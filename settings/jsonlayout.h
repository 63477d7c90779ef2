#pragma once

#include "base/platform.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

// The byte layout of the settings files: four-blank indentation, "key": value, ASCII only with
// lowercase \u escapes, [] for an empty array, no final newline, CR LF line ends on Windows.
QByteArray settingsFileText(const nlohmann::ordered_json& value, Platform platform);
