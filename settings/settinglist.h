#pragma once

#include "settings/settingkeys.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

// One declared setting, whatever its type: its key, when it is written, and its default as the
// file keeps it.
struct SettingEntry {
    const char* key;
    SettingWritten written;
    std::function<nlohmann::ordered_json(const SettingPlace&)> fallback;
};

// Every declared setting in the file's order: those a fresh file holds, then those written only
// once set.
const std::vector<SettingEntry>& settingList();

// Every setting's default in the file's order; `freshOnly` leaves out those written only once
// set, which gives a fresh file.
nlohmann::ordered_json defaultRecord(const SettingPlace& place, bool freshOnly);
