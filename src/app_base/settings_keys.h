#pragma once
// The keys of "settings.json", the store the pages and the back end share. Each has one entry
// here with what it holds and who reads it besides the pages; back-end readers name their key
// through this table, never by a literal. The pages' own list (frontend/src/stores/
// settingKeys.js) holds the same keys, and a test keeps the two alike.
#include <array>
#include <string_view>

namespace mykestrix::app {

struct SettingInfo {
  std::string_view key;     // as stored in settings.json
  std::string_view value;   // what it holds
  std::string_view reader;  // the back-end module that reads it too, or "pages" when none does
};

inline constexpr SettingInfo UPDATE_INTERVAL{"updateInterval", "string (milliseconds)", "pages"};
inline constexpr SettingInfo AUTO_SAVE{"autoSave", "bool", "pages"};
inline constexpr SettingInfo AUTO_UPDATE{"autoUpdate", "bool", "pages"};
inline constexpr SettingInfo AUTO_START{"autoStart", "bool", "app"};
inline constexpr SettingInfo LOGGING_ENABLED{"loggingEnabled", "bool", "pages"};
inline constexpr SettingInfo OSD_ENABLED{"osdEnabled", "bool", "tray"};
inline constexpr SettingInfo OSD_DISPLAY{"osdDisplay", "number (display index, -1 the primary)", "pages"};
inline constexpr SettingInfo OSD_THEME{"osdTheme", "string (theme id, empty: the application's)", "pages"};
inline constexpr SettingInfo OSD_OPACITY{"osdOpacity", "number (percent)", "pages"};
inline constexpr SettingInfo OSD_BG_OPACITY{"osdBgOpacity", "number (percent)", "pages"};
inline constexpr SettingInfo OSD_SIZE{"osdSize", "number (percent)", "pages"};
inline constexpr SettingInfo OSD_POSITION{"osdPosition", "string", "pages"};
inline constexpr SettingInfo MINIMIZE_TO_TRAY_CONFIRMED{"minimizeToTrayConfirmed", "bool", "pages"};
inline constexpr SettingInfo FIRST_RUN_TOUR_COMPLETED{"firstRunTourCompleted", "bool", "pages"};
inline constexpr SettingInfo THEME{"theme", "string (theme id)", "pages"};
inline constexpr SettingInfo BACKGROUND{"background", "string (background id)", "pages"};
inline constexpr SettingInfo ALERTS{"alerts", "AlertSettings", "pages"};

inline constexpr std::array<SettingInfo, 17> ALL_SETTINGS{
    UPDATE_INTERVAL,
    AUTO_SAVE,
    AUTO_UPDATE,
    AUTO_START,
    LOGGING_ENABLED,
    OSD_ENABLED,
    OSD_DISPLAY,
    OSD_THEME,
    OSD_OPACITY,
    OSD_BG_OPACITY,
    OSD_SIZE,
    OSD_POSITION,
    MINIMIZE_TO_TRAY_CONFIRMED,
    FIRST_RUN_TOUR_COMPLETED,
    THEME,
    BACKGROUND,
    ALERTS,
};

}  // namespace mykestrix::app
