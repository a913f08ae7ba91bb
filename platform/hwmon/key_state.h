#pragma once
// The lock keys as the keyboard LEDs show them (/sys/class/leds/<input>::capslock and
// ::numlock), and the key-status text the library answers.
#include <chrono>
#include <string>

#include "platform/linux/sysfs/sysfs.h"

namespace mykestrix::hwmon {

struct KeyState {
  bool caps_lock = false;
  bool num_lock = false;
  bool operator==(const KeyState&) const = default;
};

KeyState read_key_leds(const sysfs::SysRoot& root);

// "2026-12-21T05:01:02.345Z"
std::string utc_timestamp(std::chrono::system_clock::time_point at);

// {"caps_lock":…,"num_lock":…,"timestamp":"…"}
std::string key_status_text(const KeyState& keys, std::chrono::system_clock::time_point at);

// {"type":"KEY_STATUS","caps_lock":…,"num_lock":…}: the event sent when a key changes while
// the key monitor runs.
std::string key_event_text(const KeyState& keys);

}  // namespace mykestrix::hwmon
