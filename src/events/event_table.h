#pragma once
// The events the back end sends to the pages: every one goes to every web view, and the
// pages send none back. Each has one entry here with the record it carries and the module
// that emits it; emitters name their event through this table, never by a literal.
#include <array>
#include <string_view>

namespace mykestrix::events {

struct EventInfo {
  std::string_view name;     // as the pages listen for it
  std::string_view payload;  // the record (or JSON value) it carries
  std::string_view emitter;  // the module that sends it
};

inline constexpr EventInfo WMI_EVENT{"wmi-event", "WmiEvent", "wmi/events"};
inline constexpr EventInfo OSD_TOGGLED{"osd-toggled", "bool (the new osdEnabled)", "tray"};
inline constexpr EventInfo OSD_DATA{"osd-data", "OsdPayload", "osd"};
inline constexpr EventInfo DOWNLOAD_PROGRESS{"download-progress", "DownloadRecord", "downloads"};
inline constexpr EventInfo DOWNLOAD_REMOVED{"download-removed", "string (the download's id)", "downloads"};
inline constexpr EventInfo DOWNLOADS_CLEARED{"downloads-cleared", "null", "downloads"};
inline constexpr EventInfo GAME_CLOSED{"game-closed", "{pid, sessionId}", "gaming/launcher"};
inline constexpr EventInfo GAMEPAD_CONNECTED{"gamepad-connected", "string (the pad's name)", "gaming/gamepad"};
inline constexpr EventInfo GAMEPAD_DISCONNECTED{"gamepad-disconnected", "null", "gaming/gamepad"};
inline constexpr EventInfo GAMEPAD_BUTTON{"gamepad-button", "GamepadEvent", "gaming/gamepad"};
inline constexpr EventInfo GAMEPAD_AXIS{"gamepad-axis", "GamepadEvent", "gaming/gamepad"};

inline constexpr std::array<EventInfo, 11> ALL_EVENTS{
    WMI_EVENT,         OSD_TOGGLED, OSD_DATA,          DOWNLOAD_PROGRESS,    DOWNLOAD_REMOVED,
    DOWNLOADS_CLEARED, GAME_CLOSED, GAMEPAD_CONNECTED, GAMEPAD_DISCONNECTED, GAMEPAD_BUTTON,
    GAMEPAD_AXIS,
};

}  // namespace mykestrix::events
