#pragma once

// The gamepad listener: one background thread that turns pad input into the pages' gamepad
// events while the process-wide running flag is set.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/gamepad.h"

namespace mykestrix::gaming {

inline constexpr std::string_view GAMEPAD_LOG_TARGET = "mykestrix_lib::gaming::gamepad";

// Sends one event to the pages; failures are the sender's to swallow.
using GamepadEventSink = std::function<void(std::string_view event, const nlohmann::ordered_json& payload)>;

// The standard gamepad layout's numbers; kinds without one are not reported.
std::optional<std::uint8_t> button_code(platform::gamepad::Button button);
std::optional<std::uint8_t> axis_code(platform::gamepad::Axis axis);

// The payload of "gamepad-button" and "gamepad-axis"; a value that is not finite is null.
nlohmann::ordered_json gamepad_event_json(std::string_view event_type, std::optional<std::uint8_t> button,
                                          std::optional<std::uint8_t> axis, std::optional<float> value);

// Sets the running flag and starts a listener thread, unless the flag is already set.
void start_gamepad_listener(GamepadEventSink sink);
// Clears the flag; the thread ends after its current cycle. Does not wait.
void stop_gamepad_listener();
bool is_gamepad_listener_running();

}  // namespace mykestrix::gaming
