#pragma once
// The registry keys the tweaks write, as PowerShell names them: the application's game tweaks
// and the helper's game boost change values under the same keys, so both name them from here.
#include <string_view>

namespace mykestrix::system::tweak_keys {

inline constexpr std::string_view GAME_BAR = "HKCU:\\SOFTWARE\\Microsoft\\GameBar";
inline constexpr std::string_view GAME_DVR = "HKCU:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameDVR";
inline constexpr std::string_view GAME_CONFIG = "HKCU:\\SYSTEM\\GameConfigStore";
inline constexpr std::string_view KEYBOARD = "HKCU:\\Control Panel\\Keyboard";
inline constexpr std::string_view DESKTOP = "HKCU:\\Control Panel\\Desktop";
inline constexpr std::string_view MOUSE = "HKCU:\\Control Panel\\Mouse";
inline constexpr std::string_view CONTENT_DELIVERY =
    "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager";
inline constexpr std::string_view GRAPHICS = "HKLM:\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";
inline constexpr std::string_view TCPIP = "HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
inline constexpr std::string_view PRIORITY_CONTROL = "HKLM:\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl";
inline constexpr std::string_view MEMORY =
    "HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
inline constexpr std::string_view PREFETCH =
    "HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management\\PrefetchParameters";
inline constexpr std::string_view SYSTEM_PROFILE =
    "HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";
inline constexpr std::string_view GAMES =
    "HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games";

}  // namespace mykestrix::system::tweak_keys
