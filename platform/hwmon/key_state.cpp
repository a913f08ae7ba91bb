#include "platform/hwmon/key_state.h"

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

namespace mykestrix::hwmon {

KeyState read_key_leds(const sysfs::SysRoot& root) {
  KeyState keys;
  for (const auto& led : root.entries("/sys/class/leds")) {
    const bool caps = led.ends_with("::capslock");
    const bool num = led.ends_with("::numlock");
    if (!caps && !num) continue;
    const bool lit = root.number("/sys/class/leds/" + led + "/brightness").value_or(0) > 0;
    if (caps) keys.caps_lock = keys.caps_lock || lit;
    if (num) keys.num_lock = keys.num_lock || lit;
  }
  return keys;
}

std::string utc_timestamp(std::chrono::system_clock::time_point at) {
  const auto since_epoch = at.time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - secs).count();
  const std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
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
