#include "gaming/tweaks/game_tweaks.h"

#include <array>

#include "json/utf8.h"
#include "platform/process.h"
#include "platform/shell/args.h"
#include "system/registry/registry_values.h"
#include "system/registry/tweak_keys.h"
#include "text/unicode.h"

namespace mykestrix::gaming {

namespace {

using namespace system::tweak_keys;

// Best-effort writes: the commands answer null whatever a write gives.
void write_dword(std::string_view path, std::string_view name, std::uint32_t value) {
  (void)system::set_registry_dword(path, name, value);
}
void write_mouse(std::string_view name, std::string_view text) { (void)system::set_registry_string(MOUSE, name, text); }

// Started without a console window and not waited for; a failure to start changes nothing.
void start_hidden(std::string_view program, std::vector<std::string> args) {
  platform::ProcessOptions options;
  options.program = std::string(program);
  options.args = std::move(args);
  options.creation_flags = platform::CREATE_NO_WINDOW;
  (void)platform::spawn_detached(options);
}

std::expected<bool, std::string> read_bool(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::unexpected(std::string("missing field `") + key + "`");
  if (!it->is_boolean()) return std::unexpected(shell::invalid_type(*it, "a boolean"));
  return it->get<bool>();
}

struct BoostCheck {
  std::string_view tweak_id;
  std::string_view path;
  std::string_view name;
  std::uint32_t applied_value;
};

constexpr std::array<BoostCheck, 7> BOOST_CHECKS = {{
    {"gpu-priority-high", GAMES, "GPU Priority", 8},
    {"cpu-priority-gaming", GAMES, "Priority", 6},
    {"system-responsiveness", SYSTEM_PROFILE, "SystemResponsiveness", 0},
    {"disable-game-dvr", GAME_DVR, "GameDVR_Enabled", 0},
    {"disable-game-bar", GAME_BAR, "AutoGameModeEnabled", 0},
    {"disable-network-throttling", SYSTEM_PROFILE, "NetworkThrottlingIndex", 0xFFFFFFFFu},
    {"win32-priority-separation", PRIORITY_CONTROL, "Win32PrioritySeparation", 38},
}};

}  // namespace

std::expected<GameTweaks, std::string> read_game_tweaks(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected(shell::invalid_type(value, "struct GameTweaks"));
  GameTweaks tweaks;
  struct Flag {
    const char* key;
    bool GameTweaks::*field;
  };
  // Read in declaration order, so the first missing or wrong key is the one reported.
  if (auto v = read_bool(value, "setHighPriority"); v) {
    tweaks.set_high_priority = *v;
  } else {
    return std::unexpected(v.error());
  }
  if (const auto it = value.find("setCpuAffinity"); it != value.end()) {
    auto cores = shell::ArgReader<std::optional<std::vector<std::uint32_t>>>::read(*it);
    if (!cores) return std::unexpected(cores.error());
    tweaks.set_cpu_affinity = std::move(*cores);
  }
  const auto plan = value.find("powerPlan");
  if (plan == value.end()) return std::unexpected(std::string("missing field `powerPlan`"));
  if (!plan->is_string()) return std::unexpected(shell::invalid_type(*plan, "a string"));
  tweaks.power_plan = plan->get<std::string>();
  static constexpr std::array<Flag, 11> FLAGS = {{
      {"gpuPreferMaxPerformance", &GameTweaks::gpu_prefer_max_performance},
      {"disableFullscreenOptimizations", &GameTweaks::disable_fullscreen_optimizations},
      {"disableGameBar", &GameTweaks::disable_game_bar},
      {"disableGameDvr", &GameTweaks::disable_game_dvr},
      {"disableMouseAcceleration", &GameTweaks::disable_mouse_acceleration},
      {"cleanStandbyRam", &GameTweaks::clean_standby_ram},
      {"emptyWorkingSets", &GameTweaks::empty_working_sets},
      {"disableNagle", &GameTweaks::disable_nagle},
      {"networkThrottlingDisable", &GameTweaks::network_throttling_disable},
      {"disableDesktopComposition", &GameTweaks::disable_desktop_composition},
      {"disableAero", &GameTweaks::disable_aero},
  }};
  for (const Flag& flag : FLAGS) {
    auto v = read_bool(value, flag.key);
    if (!v) return std::unexpected(v.error());
    tweaks.*flag.field = *v;
  }
  return tweaks;
}

AppResult<std::string> parse_power_plan_guid(std::string_view output) {
  const std::string text = json::decode_utf8_lossy(output);
  const std::string_view view = text;
  const auto marker = view.find("GUID: ");
  if (marker != std::string_view::npos) {
    const std::string_view rest = view.substr(marker + 6);
    auto end = rest.find(' ');
    if (end == std::string_view::npos) end = rest.find('\n');
    if (end != std::string_view::npos) return std::string(text::trim(rest.substr(0, end)));
  }
  return std::unexpected(AppError::message("Could not parse power plan GUID"));
}

AppResult<std::string> get_current_power_plan() {
  platform::ProcessOptions options;
  options.program = "powercfg";
  options.args = {"/getactivescheme"};
  options.creation_flags = platform::CREATE_NO_WINDOW;
  auto finished = platform::run_process(options);
  if (!finished) {
    return std::unexpected(AppError::io("Failed to query current power plan", ErrorSource::os(finished.error())));
  }
  return parse_power_plan_guid(finished->stdout_text);
}

void apply_game_tweaks(const GameTweaks& tweaks) {
  if (tweaks.disable_game_bar) {
    write_dword(GAME_BAR, "AutoGameModeEnabled", 0);
    write_dword(GAME_BAR, "AllowAutoGameMode", 0);
  }
  if (tweaks.disable_game_dvr) {
    write_dword(GAME_DVR, "GameDVR_Enabled", 0);
    write_dword(GAME_CONFIG, "GameDVR_Enabled", 0);
  }
  if (tweaks.disable_mouse_acceleration) {
    write_mouse("MouseSpeed", "0");
    write_mouse("MouseThreshold1", "0");
    write_mouse("MouseThreshold2", "0");
  }
  if (tweaks.disable_nagle) {
    write_dword(TCPIP, "TCPNoDelay", 1);
    write_dword(TCPIP, "TcpAckFrequency", 1);
  }
  if (tweaks.network_throttling_disable) write_dword(SYSTEM_PROFILE, "NetworkThrottlingIndex", 0xFFFFFFFFu);
  if (tweaks.power_plan == "high_performance") {
    start_hidden("powercfg", {"/setactive", std::string(HIGH_PERFORMANCE_SCHEME)});
  } else if (tweaks.power_plan == "ultimate") {
    start_hidden("powershell", {"-NoProfile", "-Command", std::string(ULTIMATE_PERFORMANCE_SCRIPT)});
  }
}

void revert_game_tweaks(const std::optional<std::string>& original_power_plan) {
  start_hidden("powercfg", {"/setactive", original_power_plan.value_or(std::string(BALANCED_SCHEME))});
  write_dword(GAME_BAR, "AutoGameModeEnabled", 1);
  write_dword(GAME_BAR, "AllowAutoGameMode", 1);
  write_dword(GAME_DVR, "GameDVR_Enabled", 1);
  write_dword(GAME_CONFIG, "GameDVR_Enabled", 1);
  write_mouse("MouseSpeed", "1");
  write_mouse("MouseThreshold1", "6");
  write_mouse("MouseThreshold2", "10");
}

nlohmann::ordered_json check_game_boost_state() {
  nlohmann::ordered_json applied = nlohmann::ordered_json::array();
  for (const BoostCheck& check : BOOST_CHECKS) {
    auto value = system::read_registry_dword(check.path, check.name);
    if (value && *value == check.applied_value) applied.push_back(check.tweak_id);
  }
  return {{"applied_tweaks", std::move(applied)}, {"current_profile", nullptr}, {"last_applied", nullptr}};
}

}  // namespace mykestrix::gaming
