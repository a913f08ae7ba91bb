#pragma once
// The two JSON forms of SystemStats:
//  - system_stats_answer: the application's answer, a value the shell writes once to the page:
//    members in declaration order, each 32-bit reading the double its shortest decimal names
//    (0.1f is written 0.1);
//  - system_stats_to_value: a JSON value for the helper's reply, whose objects order their
//    members by key and whose readings are the floats widened exactly to doubles.
// Both hold the same members; a non-finite reading is null in either.
#include <string>

#include <nlohmann/json.hpp>

#include "hardware/system_stats.h"
#include "json/value.h"

namespace mykestrix::hardware {

nlohmann::ordered_json system_stats_answer(const SystemStats& stats);
json::Value system_stats_to_value(const SystemStats& stats);

}  // namespace mykestrix::hardware
