#pragma once
// WmiEvent: one "wmi-event" as the pages receive it. The helper's hardware-monitor library
// produces WMI_EVENT and WMI_START; the listener adds WMI_ERROR and WMI_CLOSE, the lock-key
// monitor KEY_STATUS and KEY_MONITOR_ERROR.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/event_table.h"
#include "json/error.h"

namespace mykestrix::wmi {

inline constexpr std::string_view WMI_EVENT_NAME = events::WMI_EVENT.name;

struct WmiEvent {
  std::string type;
  std::optional<std::vector<std::int32_t>> data;
  std::optional<std::string> message;
  std::optional<std::string> details;
  std::optional<bool> caps_lock;
  std::optional<bool> num_lock;
  bool operator==(const WmiEvent&) const = default;
};

// Keys in the order type, data, message, details, caps_lock, num_lock; data, message and
// details always (null when absent), the two lock flags only when present.
nlohmann::ordered_json wmi_event_json(const WmiEvent& event);
std::string write_wmi_event(const WmiEvent& event);

// Reads the helper's event text: an object (type required, the rest optional or null,
// unknown keys ignored, a repeated key refused, data as signed 32-bit integers) or an array
// of the six values in field order. Nothing but white space may surround the value.
std::expected<WmiEvent, json::Error> read_wmi_event(std::string_view text);

// The events made on this side.
WmiEvent wmi_error_event(std::string code);
WmiEvent wmi_close_event();
WmiEvent key_status_event(bool caps_lock, bool num_lock);
WmiEvent key_monitor_error_event(std::string code);

// Where events go: the application's web views in the program, a recorder in tests.
// Sending never fails the caller.
using WmiEventSink = std::function<void(const WmiEvent&)>;

}  // namespace mykestrix::wmi
