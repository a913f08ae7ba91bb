#pragma once
// Power plans and game tweaks with the application's own rights: the active power scheme,
// the tweaks a game session switches on, their fixed defaults written back, and the game-boost
// values read back from the registry. Writes are best-effort: a failed one is skipped.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/app_error.h"

namespace mykestrix::gaming {

inline constexpr std::string_view BALANCED_SCHEME = "381b4222-f694-41f0-9685-ff5bb260df2e";
inline constexpr std::string_view HIGH_PERFORMANCE_SCHEME = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
// Copies the Ultimate Performance template and activates the first scheme of that name.
inline constexpr std::string_view ULTIMATE_PERFORMANCE_SCRIPT =
    "powercfg -duplicatescheme e9a42b02-d5df-448d-aa00-03f14749eb61 2>$null; $plans = powercfg /list | "
    "Select-String 'Ultimate Performance'; if ($plans) { $guid = ($plans -split '\\s+')[3]; powercfg /setactive "
    "$guid }";

// The switches of a game session. Those that apply_game_tweaks does not act on are still read.
struct GameTweaks {
  bool set_high_priority = false;
  std::optional<std::vector<std::uint32_t>> set_cpu_affinity;
  std::string power_plan;
  bool gpu_prefer_max_performance = false;
  bool disable_fullscreen_optimizations = false;
  bool disable_game_bar = false;
  bool disable_game_dvr = false;
  bool disable_mouse_acceleration = false;
  bool clean_standby_ram = false;
  bool empty_working_sets = false;
  bool disable_nagle = false;
  bool network_throttling_disable = false;
  bool disable_desktop_composition = false;
  bool disable_aero = false;
};

// The camelCase object; unknown keys are ignored, a missing required key is "missing field `{}`".
std::expected<GameTweaks, std::string> read_game_tweaks(const nlohmann::json& value);

// The scheme GUID of powercfg /getactivescheme output: after the first "GUID: ", up to the
// next blank (or line feed), trimmed.
AppResult<std::string> parse_power_plan_guid(std::string_view output);
AppResult<std::string> get_current_power_plan();

void apply_game_tweaks(const GameTweaks& tweaks);
// Activates `original_power_plan` (Balanced when absent) and writes the Game Bar, Game DVR and
// mouse defaults; the network values stay as they are.
void revert_game_tweaks(const std::optional<std::string>& original_power_plan);

// {"applied_tweaks": [...], "current_profile": null, "last_applied": null}: the boost tweaks
// whose value reads back as applied.
nlohmann::ordered_json check_game_boost_state();

}  // namespace mykestrix::gaming
