#include "privileged/server/game_boost_operations.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "json/utf8.h"
#include "platform/process.h"
#include "system/exit_status.h"
#include "system/registry/registry_values.h"
#include "system/registry/tweak_keys.h"
#include "text/unicode.h"

namespace mykestrix::privileged {

namespace {

struct SetDword {
  std::string_view path;
  std::string_view name;
  std::uint32_t value;
};
struct SetString {
  std::string_view path;
  std::string_view name;
  std::string_view text;
};
struct DeleteValue {
  std::string_view path;
  std::string_view name;
};
using RegistryAction = std::variant<SetDword, SetString, DeleteValue>;

struct Tweak {
  std::string_view id;
  std::vector<RegistryAction> apply;
  std::string_view apply_message;
  std::vector<RegistryAction> revert;
  std::string_view revert_message;
  std::string_view apply_script;  // only the power-plan tweak runs scripts
  std::string_view revert_script;
};

using namespace system::tweak_keys;

constexpr std::string_view ULTIMATE_SCRIPT =
    "powercfg -duplicatescheme e9a42b02-d5df-448d-aa00-03f14749eb61 2>$null; $plans = powercfg /list | "
    "Select-String 'Ultimate Performance'; if ($plans) { $guid = ($plans -split '\\s+')[3]; powercfg /setactive "
    "$guid }";
constexpr std::string_view BALANCED_SCRIPT = "powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e";

const std::vector<Tweak>& game_boost_tweaks() {
  static const std::vector<Tweak> TWEAKS = {
      {"enable-hags",
       {SetDword{GRAPHICS, "HwSchMode", 2}},
       "Hardware Accelerated GPU Scheduling enabled",
       {SetDword{GRAPHICS, "HwSchMode", 1}},
       "Hardware Accelerated GPU Scheduling disabled",
       {},
       {}},
      {"tcp-no-delay",
       {SetDword{TCPIP, "TCPNoDelay", 1}, SetDword{TCPIP, "TcpDelAckTicks", 0}},
       "TCP Nagle's algorithm disabled",
       {DeleteValue{TCPIP, "TCPNoDelay"}, DeleteValue{TCPIP, "TcpDelAckTicks"}},
       "TCP settings restored to default",
       {},
       {}},
      {"disable-copilot",
       {SetDword{"HKCU:\\Software\\Policies\\Microsoft\\Windows\\WindowsCopilot", "TurnOffWindowsCopilot", 1},
        SetDword{"HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsCopilot", "TurnOffWindowsCopilot", 1}},
       "Windows Copilot disabled",
       {DeleteValue{"HKCU:\\Software\\Policies\\Microsoft\\Windows\\WindowsCopilot", "TurnOffWindowsCopilot"},
        DeleteValue{"HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsCopilot", "TurnOffWindowsCopilot"}},
       "Windows Copilot enabled",
       {},
       {}},
      {"disable-game-dvr",
       {SetDword{GAME_DVR, "GameDVR_Enabled", 0}, SetDword{GAME_CONFIG, "GameDVR_Enabled", 0}},
       "Game DVR disabled",
       {SetDword{GAME_DVR, "GameDVR_Enabled", 1}, SetDword{GAME_CONFIG, "GameDVR_Enabled", 1}},
       "Game DVR enabled",
       {},
       {}},
      {"disable-game-bar",
       {SetDword{GAME_BAR, "AutoGameModeEnabled", 0}, SetDword{GAME_BAR, "AllowAutoGameMode", 0}},
       "Game Bar auto mode disabled",
       {SetDword{GAME_BAR, "AutoGameModeEnabled", 1}, SetDword{GAME_BAR, "AllowAutoGameMode", 1}},
       "Game Bar auto mode enabled",
       {},
       {}},
      {"gpu-priority-high",
       {SetDword{GAMES, "GPU Priority", 8}},
       "GPU Priority set to High (8)",
       {SetDword{GAMES, "GPU Priority", 2}},
       "GPU Priority restored to default",
       {},
       {}},
      {"tcp-ack-frequency",
       {SetDword{TCPIP, "TcpAckFrequency", 1}},
       "TCP ACK frequency optimized",
       {DeleteValue{TCPIP, "TcpAckFrequency"}},
       "TCP ACK frequency restored to default",
       {},
       {}},
      {"keyboard-response",
       {SetString{KEYBOARD, "KeyboardDelay", "0"}, SetString{KEYBOARD, "KeyboardSpeed", "31"}},
       "Keyboard response optimized",
       {SetString{KEYBOARD, "KeyboardDelay", "1"}, SetString{KEYBOARD, "KeyboardSpeed", "31"}},
       "Keyboard response restored to default",
       {},
       {}},
      {"sfio-priority-high",
       {SetString{GAMES, "SFIO Priority", "High"}},
       "SFIO Priority set to High",
       {SetString{GAMES, "SFIO Priority", "Normal"}},
       "SFIO Priority restored to Normal",
       {},
       {}},
      {"disable-wifi-sense",
       {SetDword{"HKLM:\\SOFTWARE\\Microsoft\\WcmSvc\\wifinetworkmanager\\config", "AutoConnectAllowedOEM", 0}},
       "WiFi Sense disabled",
       {SetDword{"HKLM:\\SOFTWARE\\Microsoft\\WcmSvc\\wifinetworkmanager\\config", "AutoConnectAllowedOEM", 1}},
       "WiFi Sense enabled",
       {},
       {}},
      {"cpu-priority-gaming",
       {SetDword{GAMES, "Priority", 6}},
       "CPU Priority set to Gaming (6)",
       {SetDword{GAMES, "Priority", 2}},
       "CPU Priority restored to default",
       {},
       {}},
      {"disable-fast-startup",
       {SetDword{"HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power", "HiberbootEnabled", 0}},
       "Fast Startup disabled",
       {SetDword{"HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power", "HiberbootEnabled", 1}},
       "Fast Startup enabled",
       {},
       {}},
      {"system-responsiveness",
       {SetDword{SYSTEM_PROFILE, "SystemResponsiveness", 0}},
       "System Responsiveness set to 0 (Maximum)",
       {SetDword{SYSTEM_PROFILE, "SystemResponsiveness", 20}},
       "System Responsiveness restored to default (20)",
       {},
       {}},
      {"tdr-delay-optimization",
       {SetDword{GRAPHICS, "TdrLevel", 2}, SetDword{GRAPHICS, "TdrDelay", 10}},
       "TDR delay optimized (Level 2, 10s delay)",
       {SetDword{GRAPHICS, "TdrLevel", 3}, DeleteValue{GRAPHICS, "TdrDelay"}},
       "TDR settings restored to default",
       {},
       {}},
      {"disable-visual-effects",
       {SetDword{"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects", "VisualFXSetting", 2},
        SetString{DESKTOP, "DragFullWindows", "0"}, SetString{DESKTOP, "MenuShowDelay", "0"},
        SetDword{"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", "TaskbarAnimations", 0}},
       "Visual effects disabled for performance",
       {DeleteValue{"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects", "VisualFXSetting"},
        SetString{DESKTOP, "DragFullWindows", "1"}, SetString{DESKTOP, "MenuShowDelay", "400"},
        SetDword{"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", "TaskbarAnimations", 1}},
       "Visual effects restored",
       {},
       {}},
      {"disable-core-isolation",
       {SetDword{"HKLM:\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrity",
                 "Enabled", 0}},
       "Core Isolation (Memory Integrity) disabled",
       {SetDword{"HKLM:\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrity",
                 "Enabled", 1}},
       "Core Isolation (Memory Integrity) enabled",
       {},
       {}},
      {"disable-prefetch-gaming",
       {SetDword{PREFETCH, "EnablePrefetcher", 3}, SetDword{PREFETCH, "EnableSuperfetch", 0}},
       "Prefetch optimized for gaming",
       {SetDword{PREFETCH, "EnablePrefetcher", 3}, SetDword{PREFETCH, "EnableSuperfetch", 3}},
       "Prefetch restored to default",
       {},
       {}},
      {"disable-lockscreen-tips",
       {SetDword{CONTENT_DELIVERY, "RotatingLockScreenOverlayEnabled", 0},
        SetDword{CONTENT_DELIVERY, "SubscribedContent-338387Enabled", 0}},
       "Lockscreen tips disabled",
       {SetDword{CONTENT_DELIVERY, "RotatingLockScreenOverlayEnabled", 1},
        SetDword{CONTENT_DELIVERY, "SubscribedContent-338387Enabled", 1}},
       "Lockscreen tips enabled",
       {},
       {}},
      {"disable-background-apps",
       {SetDword{"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
                 "GlobalUserDisabled", 1},
        SetDword{"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Search", "BackgroundAppGlobalToggle", 0}},
       "Background Store apps disabled",
       {SetDword{"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
                 "GlobalUserDisabled", 0},
        SetDword{"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Search", "BackgroundAppGlobalToggle", 1}},
       "Background Store apps enabled",
       {},
       {}},
      {"scheduling-category-high",
       {SetString{GAMES, "Scheduling Category", "High"}},
       "Scheduling Category set to High",
       {SetString{GAMES, "Scheduling Category", "Medium"}},
       "Scheduling Category restored to Medium",
       {},
       {}},
      {"fullscreen-optimizations",
       {SetDword{GAME_CONFIG, "GameDVR_FSEBehaviorMode", 2},
        SetDword{GAME_CONFIG, "GameDVR_HonorUserFSEBehaviorMode", 1}, SetDword{GAME_CONFIG, "GameDVR_FSEBehavior", 2}},
       "Fullscreen optimizations configured",
       {DeleteValue{GAME_CONFIG, "GameDVR_FSEBehaviorMode"},
        DeleteValue{GAME_CONFIG, "GameDVR_HonorUserFSEBehaviorMode"}, DeleteValue{GAME_CONFIG, "GameDVR_FSEBehavior"}},
       "Fullscreen optimizations restored to default",
       {},
       {}},
      {"disable-paging-executive",
       {SetDword{MEMORY, "DisablePagingExecutive", 1}},
       "Paging Executive disabled (kernel kept in RAM)",
       {SetDword{MEMORY, "DisablePagingExecutive", 0}},
       "Paging Executive enabled",
       {},
       {}},
      {"win32-priority-separation",
       {SetDword{PRIORITY_CONTROL, "Win32PrioritySeparation", 38}},
       "Foreground priority boost enabled",
       {SetDword{PRIORITY_CONTROL, "Win32PrioritySeparation", 2}},
       "Foreground priority restored to default",
       {},
       {}},
      {"ultimate-performance-plan",
       {},
       "Ultimate Performance plan enabled",
       {},
       "Switched back to Balanced power plan",
       ULTIMATE_SCRIPT,
       BALANCED_SCRIPT},
      {"large-system-cache-disable",
       {SetDword{MEMORY, "LargeSystemCache", 0}},
       "Large System Cache optimized for gaming",
       {DeleteValue{MEMORY, "LargeSystemCache"}},
       "Large System Cache restored to default",
       {},
       {}},
      {"disable-network-throttling",
       {SetDword{SYSTEM_PROFILE, "NetworkThrottlingIndex", 0xFFFFFFFFu}},
       "Network throttling disabled",
       {DeleteValue{SYSTEM_PROFILE, "NetworkThrottlingIndex"}},
       "Network throttling restored to default",
       {},
       {}},
      {"disable-mouse-acceleration",
       {SetString{MOUSE, "MouseSpeed", "0"}, SetString{MOUSE, "MouseThreshold1", "0"},
        SetString{MOUSE, "MouseThreshold2", "0"}},
       "Mouse acceleration disabled",
       {SetString{MOUSE, "MouseSpeed", "1"}, SetString{MOUSE, "MouseThreshold1", "6"},
        SetString{MOUSE, "MouseThreshold2", "10"}},
       "Mouse acceleration enabled",
       {},
       {}},
  };
  return TWEAKS;
}

// The identifiers applied through this process and not reverted since, in first-applied order.
struct GameBoostState {
  std::mutex lock;
  std::vector<std::string> applied_tweaks;
};

GameBoostState& game_boost_state() {
  static GameBoostState state;
  return state;
}

AppResult<const Tweak*> find_tweak(std::string_view id) {
  const auto& tweaks = game_boost_tweaks();
  const auto found = std::ranges::find(tweaks, id, &Tweak::id);
  if (found == tweaks.end()) {
    return std::unexpected(AppError::invalid_input("tweak_id", "Unknown game boost tweak: " + std::string(id)));
  }
  return &*found;
}

AppResult<void> run_action(const RegistryAction& action) {
  return std::visit(
      [](const auto& a) -> AppResult<void> {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, SetDword>) {
          return system::set_registry_dword(a.path, a.name, a.value);
        } else if constexpr (std::is_same_v<A, SetString>) {
          return system::set_registry_string(a.path, a.name, a.text);
        } else {
          return system::delete_registry_value(a.path, a.name);
        }
      },
      action);
}

// The power-plan scripts run with default creation flags and are waited for. PowerShell is
// taken from the system folder only: the helper runs elevated, and its own folder may be
// writable by others.
AppResult<void> run_powershell_script(std::string_view script) {
  const std::optional<std::string> program = platform::system_tool_path("powershell");
  if (!program) {
    return std::unexpected(
        AppError::io("Failed to run PowerShell", ErrorSource::os(platform::sys_error(platform::ERROR_FILE_NOT_FOUND))));
  }
  platform::ProcessOptions options;
  options.program = *program;
  options.args = {"-NoProfile", "-Command", std::string(script)};
  auto finished = platform::run_process(options);
  if (!finished) return std::unexpected(AppError::io("Failed to run PowerShell", ErrorSource::os(finished.error())));
  if (finished->exit_code != 0) {
    return std::unexpected(powershell_failure_error(finished->exit_code, finished->stdout_text, finished->stderr_text));
  }
  return {};
}

AppResult<void> run_steps(std::span<const RegistryAction> actions, std::string_view script) {
  if (!script.empty()) return run_powershell_script(script);
  for (const RegistryAction& action : actions) {
    if (auto done = run_action(action); !done) return done;
  }
  return {};
}

}  // namespace

AppResult<std::string> apply_tweak(std::string_view tweak_id) {
  auto tweak = find_tweak(tweak_id);
  if (!tweak) return std::unexpected(tweak.error());
  if (auto done = run_steps((*tweak)->apply, (*tweak)->apply_script); !done) return std::unexpected(done.error());
  GameBoostState& state = game_boost_state();
  {
    std::lock_guard guard(state.lock);
    if (std::ranges::find(state.applied_tweaks, tweak_id) == state.applied_tweaks.end()) {
      state.applied_tweaks.emplace_back(tweak_id);
    }
  }
  return std::string((*tweak)->apply_message);
}

AppResult<std::string> revert_tweak(std::string_view tweak_id) {
  auto tweak = find_tweak(tweak_id);
  if (!tweak) return std::unexpected(tweak.error());
  if (auto done = run_steps((*tweak)->revert, (*tweak)->revert_script); !done) return std::unexpected(done.error());
  GameBoostState& state = game_boost_state();
  {
    std::lock_guard guard(state.lock);
    std::erase(state.applied_tweaks, tweak_id);
  }
  return std::string((*tweak)->revert_message);
}

std::string revert_all_tweaks() {
  GameBoostState& state = game_boost_state();
  std::vector<std::string> applied;
  {
    std::lock_guard guard(state.lock);
    applied = state.applied_tweaks;
  }
  std::size_t successes = 0;
  std::size_t failures = 0;
  for (const std::string& id : applied) {
    if (revert_tweak(id)) {
      ++successes;
    } else {
      ++failures;
    }
  }
  {
    std::lock_guard guard(state.lock);
    state.applied_tweaks.clear();
  }
  return "Reverted " + std::to_string(successes) + " tweaks successfully, " + std::to_string(failures) + " failed";
}

AppError powershell_failure_error(std::uint32_t exit_code, std::string_view std_out, std::string_view std_err) {
  std::string text(text::trim(json::decode_utf8_lossy(std::string(std_err))));
  if (text.empty()) text = std::string(text::trim(json::decode_utf8_lossy(std::string(std_out))));
  return AppError::command_failed("powershell", system::exit_status_text(exit_code), std::move(text));
}

}  // namespace mykestrix::privileged
