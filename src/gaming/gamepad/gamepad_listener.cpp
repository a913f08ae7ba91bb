#include "gaming/gamepad/gamepad_listener.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>

#include "events/event_table.h"
#include "platform/log/log.h"

namespace mykestrix::gaming {

namespace {

namespace pad = platform::gamepad;

constexpr auto POLL_PERIOD = std::chrono::milliseconds(16);

// The running flag with a generation number: a thread keeps going only while the flag is set
// and no later start has superseded it, so a quick stop and start never leaves two threads,
// and an old thread's failure never clears a newer thread's flag.
std::mutex flag_mutex;
bool running = false;
std::uint64_t generation = 0;

// Held by a thread for as long as it owns a library session: a new thread waits for the
// old one to finish its last cycle.
std::timed_mutex session_mutex;

bool wanted(std::uint64_t mine) {
  std::lock_guard lock(flag_mutex);
  return running && generation == mine;
}

void give_up(std::uint64_t mine) {
  std::lock_guard lock(flag_mutex);
  if (generation == mine) running = false;
}

struct GamepadListenerState {
  bool connected = false;
  std::optional<std::string> name;
};

void send(const GamepadEventSink& sink, std::string_view event, const nlohmann::ordered_json& payload) {
  try {
    sink(event, payload);
  } catch (...) {
    // A page that cannot take the event does not stop the listener.
  }
}

void announce(GamepadListenerState& state, const GamepadEventSink& sink, std::string name, std::string_view log_text) {
  state.connected = true;
  state.name = name;
  log::info(GAMEPAD_LOG_TARGET, std::string(log_text) + name);
  send(sink, events::GAMEPAD_CONNECTED.name, nlohmann::ordered_json(name));
}

void handle(const pad::PadEvent& event, pad::Context& context, GamepadListenerState& state,
            const GamepadEventSink& sink) {
  switch (event.kind) {
    case pad::EventKind::ButtonPressed:
    case pad::EventKind::ButtonReleased:
      if (auto code = button_code(event.button)) {
        const auto* type = event.kind == pad::EventKind::ButtonPressed ? "button_pressed" : "button_released";
        send(sink, events::GAMEPAD_BUTTON.name, gamepad_event_json(type, code, std::nullopt, std::nullopt));
      }
      return;
    case pad::EventKind::AxisChanged:
      if (auto code = axis_code(event.axis)) {
        send(sink, events::GAMEPAD_AXIS.name, gamepad_event_json("axis_changed", std::nullopt, code, event.value));
      }
      return;
    case pad::EventKind::Connected:
      if (context.is_connected(event.pad)) {
        announce(state, sink, context.name(event.pad).value_or(""), "Gamepad connected: ");
      }
      return;
    case pad::EventKind::Disconnected:
      state.connected = false;
      state.name.reset();
      log::info(GAMEPAD_LOG_TARGET, "Gamepad disconnected");
      send(sink, events::GAMEPAD_DISCONNECTED.name, nullptr);
      return;
    case pad::EventKind::Other:
      return;
  }
}

void listen(std::uint64_t mine, const GamepadEventSink& sink) {
  std::unique_lock session(session_mutex, std::defer_lock);
  while (!session.try_lock_for(POLL_PERIOD)) {
    if (!wanted(mine)) return;
  }
  if (!wanted(mine)) return;
  auto context = pad::Context::create();
  if (!context) {
    log::error(GAMEPAD_LOG_TARGET, "Failed to initialize gamepad: " + context.error());
    give_up(mine);
    return;
  }
  GamepadListenerState state;
  log::info(GAMEPAD_LOG_TARGET, "Gamepad listener started");
  while (wanted(mine)) {
    while (auto event = context->next_event()) handle(*event, *context, state, sink);
    if (!state.connected) {
      if (auto pads = context->connected_pads(); !pads.empty()) {
        announce(state, sink, context->name(pads.front()).value_or(""), "Gamepad found: ");
      }
    }
    std::this_thread::sleep_for(POLL_PERIOD);
  }
  log::info(GAMEPAD_LOG_TARGET, "Gamepad listener stopped");
}

}  // namespace

std::optional<std::uint8_t> button_code(pad::Button button) {
  switch (button) {
    case pad::Button::South:
      return 0;
    case pad::Button::East:
      return 1;
    case pad::Button::West:
      return 2;
    case pad::Button::North:
      return 3;
    case pad::Button::LeftShoulder:
      return 4;
    case pad::Button::RightShoulder:
      return 5;
    case pad::Button::LeftTrigger:
      return 6;
    case pad::Button::RightTrigger:
      return 7;
    case pad::Button::Select:
      return 8;
    case pad::Button::Start:
      return 9;
    case pad::Button::LeftStick:
      return 10;
    case pad::Button::RightStick:
      return 11;
    case pad::Button::DpadUp:
      return 12;
    case pad::Button::DpadDown:
      return 13;
    case pad::Button::DpadLeft:
      return 14;
    case pad::Button::DpadRight:
      return 15;
    case pad::Button::Mode:
      return 16;
    case pad::Button::Other:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> axis_code(pad::Axis axis) {
  switch (axis) {
    case pad::Axis::LeftStickX:
      return 0;
    case pad::Axis::LeftStickY:
      return 1;
    case pad::Axis::RightStickX:
      return 2;
    case pad::Axis::RightStickY:
      return 3;
    default:
      return std::nullopt;  // trigger axes and unknown ones
  }
}

nlohmann::ordered_json gamepad_event_json(std::string_view event_type, std::optional<std::uint8_t> button,
                                          std::optional<std::uint8_t> axis, std::optional<float> value) {
  nlohmann::ordered_json out;
  out["event_type"] = event_type;
  out["button"] = button ? nlohmann::ordered_json(*button) : nlohmann::ordered_json(nullptr);
  out["axis"] = axis ? nlohmann::ordered_json(*axis) : nlohmann::ordered_json(nullptr);
  out["value"] = value && std::isfinite(*value) ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  return out;
}

void start_gamepad_listener(GamepadEventSink sink) {
  std::uint64_t mine = 0;
  {
    std::lock_guard lock(flag_mutex);
    if (running) return;
    running = true;
    mine = ++generation;
  }
  try {
    std::thread(listen, mine, std::move(sink)).detach();
  } catch (const std::system_error&) {
    give_up(mine);  // no thread: the flag must not claim one
  }
}

void stop_gamepad_listener() {
  std::lock_guard lock(flag_mutex);
  running = false;
}

bool is_gamepad_listener_running() {
  std::lock_guard lock(flag_mutex);
  return running;
}

}  // namespace mykestrix::gaming
