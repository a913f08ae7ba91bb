// The command table against the system's full list of command names and modes.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/dispatcher.h"

namespace mykestrix::commands {
namespace {

// Every command of the system and how it runs: 31 synchronous, 102 asynchronous.
const std::map<std::string, Mode>& all_commands() {
  static const std::map<std::string, Mode> list{
      {"get_privileged_helper_status", Mode::Sync},
      {"start_privileged_helper", Mode::Sync},
      {"stop_privileged_helper", Mode::Sync},
      {"set_tray_tooltip", Mode::Sync},
      {"test_shell", Mode::Async},
      {"get_battery_info", Mode::Async},
      {"get_display_info", Mode::Async},
      {"get_hardware_ids", Mode::Async},
      {"get_key_status", Mode::Async},
      {"get_raw_hardware_report", Mode::Async},
      {"get_storage_info", Mode::Async},
      {"get_system_stats", Mode::Async},
      {"get_wmic_info", Mode::Async},
      {"refresh_disk_metadata", Mode::Async},
      {"start_key_monitor", Mode::Async},
      {"start_wmi_event_listener", Mode::Async},
      {"stop_key_monitor", Mode::Async},
      {"stop_wmi_event_listener", Mode::Async},
      {"add_startup_entry", Mode::Async},
      {"analyze_drive", Mode::Async},
      {"analyze_folder", Mode::Async},
      {"apply_dns", Mode::Async},
      {"check_admin_privileges", Mode::Async},
      {"check_winget_available", Mode::Async},
      {"clean_directories", Mode::Async},
      {"create_battery_report", Mode::Async},
      {"create_restore_point", Mode::Async},
      {"create_sleep_study_report", Mode::Async},
      {"delete_all_restore_point", Mode::Async},
      {"enable_system_restore", Mode::Async},
      {"flush_dns", Mode::Async},
      {"get_common_folders_size", Mode::Async},
      {"get_computer_name", Mode::Async},
      {"get_current_dns", Mode::Async},
      {"get_documents_dir", Mode::Async},
      {"get_drives_info", Mode::Async},
      {"get_process_details", Mode::Async},
      {"get_processes", Mode::Async},
      {"get_restore_points", Mode::Async},
      {"get_startup_entries", Mode::Async},
      {"get_windows_version", Mode::Async},
      {"is_system_restore_enabled", Mode::Async},
      {"kill_process", Mode::Async},
      {"open_path", Mode::Async},
      {"open_windows_tool", Mode::Async},
      {"path_exists", Mode::Sync},
      {"remove_startup_entry", Mode::Async},
      {"restore_restore_point", Mode::Async},
      {"run_system_utility", Mode::Async},
      {"scan_directory", Mode::Async},
      {"schedule_memory_diagnostic", Mode::Async},
      {"toggle_startup_entry", Mode::Async},
      {"winget_install", Mode::Async},
      {"winget_list", Mode::Async},
      {"winget_uninstall", Mode::Async},
      {"apply_game_boost_tweak", Mode::Sync},
      {"apply_game_tweaks", Mode::Async},
      {"check_game_boost_state", Mode::Sync},
      {"close_osd_window", Mode::Async},
      {"create_osd_window", Mode::Async},
      {"detect_all_games", Mode::Async},
      {"detect_battlenet_games", Mode::Async},
      {"detect_ea_games", Mode::Async},
      {"detect_epic_games", Mode::Async},
      {"detect_gog_games", Mode::Async},
      {"detect_itch_games", Mode::Async},
      {"detect_steam_games", Mode::Async},
      {"detect_ubisoft_games", Mode::Async},
      {"detect_xbox_games", Mode::Async},
      {"extract_exe_icon", Mode::Async},
      {"get_current_power_plan", Mode::Async},
      {"get_folder_size", Mode::Async},
      {"get_latest_osd_data", Mode::Sync},
      {"hide_osd_window", Mode::Async},
      {"igdb_authenticate", Mode::Async},
      {"igdb_get_game_metadata", Mode::Async},
      {"igdb_search_games", Mode::Async},
      {"is_gamepad_listener_running", Mode::Sync},
      {"is_process_running", Mode::Async},
      {"kill_processes", Mode::Async},
      {"launch_game", Mode::Async},
      {"prewarm_osd_window", Mode::Async},
      {"revert_all_game_boost_tweaks", Mode::Sync},
      {"revert_game_boost_tweak", Mode::Sync},
      {"revert_game_tweaks", Mode::Async},
      {"set_process_affinity", Mode::Async},
      {"set_process_priority", Mode::Async},
      {"show_osd", Mode::Async},
      {"show_window", Mode::Sync},
      {"start_gamepad_listener", Mode::Sync},
      {"stop_gamepad_listener", Mode::Sync},
      {"watch_process", Mode::Async},
      {"backup_drivers", Mode::Async},
      {"cancel_download", Mode::Async},
      {"clear_completed_downloads", Mode::Async},
      {"detect_windows_location", Mode::Async},
      {"get_downloads", Mode::Async},
      {"get_driver_api_config", Mode::Async},
      {"get_driver_product_info", Mode::Async},
      {"get_zevov_chat_credentials", Mode::Async},
      {"get_service_point_cities", Mode::Async},
      {"get_service_points", Mode::Async},
      {"hash_file_sha256", Mode::Sync},
      {"install_driver_package", Mode::Async},
      {"install_drivers", Mode::Async},
      {"list_drivers", Mode::Async},
      {"lookup_warranty", Mode::Async},
      {"pause_download", Mode::Async},
      {"probe_driver_download", Mode::Async},
      {"restore_driver", Mode::Async},
      {"restore_drivers_from_folder", Mode::Async},
      {"resume_download", Mode::Async},
      {"search_driver_by_hwid", Mode::Async},
      {"search_driver_by_sku", Mode::Async},
      {"start_download", Mode::Async},
      {"verify_download", Mode::Async},
      {"connect_wireless_adb", Mode::Sync},
      {"disconnect_adb", Mode::Sync},
      {"enable_tcpip_mode", Mode::Sync},
      {"get_adb_devices", Mode::Sync},
      {"get_cast_status", Mode::Sync},
      {"get_device_info", Mode::Sync},
      {"get_device_ip", Mode::Sync},
      {"kill_adb_server", Mode::Sync},
      {"list_apps", Mode::Sync},
      {"list_cameras", Mode::Sync},
      {"list_displays", Mode::Sync},
      {"list_encoders", Mode::Sync},
      {"pair_wireless_device", Mode::Async},
      {"start_adb_server", Mode::Sync},
      {"start_cast", Mode::Sync},
      {"start_wireless_cast", Mode::Sync},
      {"stop_cast", Mode::Sync},
  };
  return list;
}

// Every command the application registers is a command of the system, with the system's
// mode, registered once; and every command of the system is registered. (The list itself is the system's, not something to test.)
TEST(CommandTable, EveryRegisteredCommandIsInTheListWithItsModeOnce) {
  auto registry = build_command_registry();
  ASSERT_TRUE(registry) << registry.error();
  const auto& registered = (*registry)->registered();
  ASSERT_FALSE(registered.empty());
  std::map<std::string, int> times;
  for (const auto& info : registered) {
    ++times[info.name];
    auto it = all_commands().find(info.name);
    if (it == all_commands().end()) {
      ADD_FAILURE() << info.name << " is not a command of the system";
      continue;
    }
    EXPECT_EQ(it->second, info.mode) << info.name << " runs the wrong way";
    EXPECT_TRUE((*registry)->contains(info.name)) << info.name << " is listed but does not dispatch";
  }
  for (const auto& [name, count] : times) EXPECT_EQ(count, 1) << name << " is registered more than once";
  // Every module is built, so every command of the system is there, from exactly one module.
  for (const auto& [name, mode] : all_commands()) EXPECT_EQ(times[name], 1) << name << " is not registered once";
  EXPECT_EQ(registered.size(), all_commands().size());
  // The application core's own commands are always there.
  for (const char* name : {"get_privileged_helper_status", "start_privileged_helper", "stop_privileged_helper",
                           "set_tray_tooltip", "test_shell", "path_exists", "revert_all_game_boost_tweaks"}) {
    EXPECT_TRUE((*registry)->contains(name)) << name;
  }
  // Android casting.
  for (const char* name :
       {"get_adb_devices", "connect_wireless_adb", "disconnect_adb", "start_adb_server", "kill_adb_server",
        "enable_tcpip_mode", "get_device_ip", "get_device_info", "list_displays", "list_cameras", "list_apps",
        "list_encoders", "start_cast", "start_wireless_cast", "get_cast_status", "stop_cast", "pair_wireless_device"}) {
    EXPECT_TRUE((*registry)->contains(name)) << name;
  }
}

// A module's table is added whole or not at all, and a name is in the registry once.
TEST(CommandTable, ATableIsAddedWholeOrNotAtAll) {
  const Body body = [](shell::Invoke&) {};
  struct Case {
    std::string name;
    std::vector<CommandEntry> table;
    std::string error;  // empty: added
  };
  const std::vector<Case> cases{
      {"new names", {{"get_battery_info", Mode::Async, body}, {"show_window", Mode::Sync, body}}, ""},
      {"a name of an earlier table",
       {{"get_battery_info", Mode::Async, body}, {"test_shell", Mode::Sync, body}},
       "command test_shell is registered twice"},
      {"a name twice in the table",
       {{"get_battery_info", Mode::Async, body}, {"get_battery_info", Mode::Sync, body}},
       "command get_battery_info is registered twice"},
      {"a row without a body",
       {{"get_battery_info", Mode::Async, body}, {"show_window", Mode::Sync, nullptr}},
       "command show_window has no body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRegistry registry;
    const CommandEntry earlier[] = {{"test_shell", Mode::Async, body}};
    ASSERT_TRUE(registry.add(earlier));
    auto added = registry.add(c.table);
    std::vector<CommandInfo> expected{{"test_shell", Mode::Async}};
    if (c.error.empty()) {
      ASSERT_TRUE(added) << added.error();
      for (const auto& row : c.table) expected.push_back({std::string(row.name), row.mode});
    } else {
      ASSERT_FALSE(added);
      EXPECT_EQ(added.error(), c.error);
    }
    EXPECT_EQ(registry.registered(), expected);
    for (const auto& row : c.table)
      EXPECT_EQ(registry.contains(row.name), c.error.empty() || row.name == "test_shell") << row.name;
  }
}

}  // namespace
}  // namespace mykestrix::commands
