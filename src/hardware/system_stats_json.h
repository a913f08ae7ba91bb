#pragma once
// The two JSON forms of SystemStats:
//  - serialize_system_stats: the application's answer, members in declaration order, each
//    32-bit reading in its shortest decimal form (0.1f is written 0.1);
//  - system_stats_to_value: a JSON value for the helper's reply, whose objects order their
//    members by key and whose readings are the floats widened exactly to doubles.
// Both write the same members; a non-finite reading is null in either.
#include <string>

#include "hardware/system_stats.h"
#include "json/value.h"

namespace mykestrix::hardware {

std::string serialize_system_stats(const SystemStats& stats);
json::Value system_stats_to_value(const SystemStats& stats);

}  // namespace mykestrix::hardware
