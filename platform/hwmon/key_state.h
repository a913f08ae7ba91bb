#pragma once
// The lock keys (read by the system's part, machine_readings.h) and the key-status texts the
// library answers.
#include <chrono>
#include <string>


namespace mykestrix::hwmon {

struct KeyState {
  bool caps_lock = false;
  bool num_lock = false;
  bool operator==(const KeyState&) const = default;
};

// "2026-12-21T05:01:02.345Z"
std::string utc_timestamp(std::chrono::system_clock::time_point at);

// {"caps_lock":…,"num_lock":…,"timestamp":"…"}
std::string key_status_text(const KeyState& keys, std::chrono::system_clock::time_point at);

// {"type":"KEY_STATUS","caps_lock":…,"num_lock":…}: the event sent when a key changes while
// the key monitor runs.
std::string key_event_text(const KeyState& keys);

}  // namespace mykestrix::hwmon
