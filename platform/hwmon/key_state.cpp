#include "platform/hwmon/key_state.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace mykestrix::hwmon {

std::string utc_timestamp(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto millis = floor<milliseconds>(at);
  const auto day = floor<days>(millis);
  const year_month_day date{day};
  const hh_mm_ss time{millis - day};
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

std::string key_status_text(const KeyState& keys, std::chrono::system_clock::time_point at) {
  nlohmann::ordered_json j;
  j["caps_lock"] = keys.caps_lock;
  j["num_lock"] = keys.num_lock;
  j["timestamp"] = utc_timestamp(at);
  return j.dump();
}

std::string key_event_text(const KeyState& keys) {
  nlohmann::ordered_json j;
  j["type"] = "KEY_STATUS";
  j["caps_lock"] = keys.caps_lock;
  j["num_lock"] = keys.num_lock;
  return j.dump();
}

}  // namespace mykestrix::hwmon
