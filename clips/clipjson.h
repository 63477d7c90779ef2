#pragma once

#include "clips/clipitem.h"

#include <nlohmann/json.hpp>

// The clip record as JSON, fields by their record names: `tc` a number or a text as the record
// holds it, `fps` -1 when no video rate was found, `tracklist` as [label, channels] pairs.
nlohmann::ordered_json clipToJson(const ClipItem& clip);
