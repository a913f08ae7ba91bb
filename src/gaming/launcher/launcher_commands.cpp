#include "gaming/launcher/launcher_commands.h"

#include "commands/answer.h"
#include "events/event_table.h"
#include "gaming/launcher/game_launch.h"
#include "gaming/launcher/igdb_client.h"
#include "gaming/launcher/process_utils.h"
#include "gaming/launcher/store_scans.h"
#include "platform/shell/task_runtime.h"

namespace mykestrix::gaming {

namespace {

using commands::Mode;
using commands::take_arg;

// The scans run inside the command's own task, one after another.
template <std::vector<DetectedGame> (*Scan)()>
void detect(shell::Invoke& call) {
  call.resolve(detected_games_json(Scan()));
}

void launch_game_command(shell::Invoke& call) {
  auto path = take_arg<std::string>(call, "executablePath");
  if (!path) return;
  auto args = take_arg<std::optional<std::vector<std::string>>>(call, "args");
  if (!args) return;
  auto working_dir = take_arg<std::optional<std::string>>(call, "workingDir");
  if (!working_dir) return;
  auto pid = launch_game(*path, args->value_or(std::vector<std::string>{}), *working_dir);
  if (!pid) {
    call.reject(pid.error().to_string());
    return;
  }
  call.resolve(*pid);
}

void watch_process_command(shell::Invoke& call) {
  auto pid = take_arg<std::uint32_t>(call, "pid");
  if (!pid) return;
  auto session_id = take_arg<std::string>(call, "sessionId");
  if (!session_id) return;
  auto path = take_arg<std::optional<std::string>>(call, "executablePath");
  if (!path) return;
  const shell::App app = call.app;
  WatcherEnv env;
  env.after = [app](std::chrono::milliseconds delay, std::function<void()> next) {
    app.runtime().spawn_after(delay, std::move(next));
  };
  env.snapshot = [] { return platform::list_processes().value_or(std::vector<platform::ProcessEntry>{}); };
  env.send_closed = [app](const nlohmann::ordered_json& payload) { app.emit(events::GAME_CLOSED.name, payload); };
  run_process_watcher(watch_target(*pid, std::move(*session_id), *path), std::move(env));
  call.resolve(nullptr);
}

void set_process_priority_command(shell::Invoke& call) {
  auto pid = take_arg<std::uint32_t>(call, "pid");
  if (!pid) return;
  auto priority = take_arg<std::string>(call, "priority");
  if (!priority) return;
  auto done = set_process_priority(*pid, *priority);
  if (!done) {
    call.reject(done.error().to_string());
    return;
  }
  call.resolve(nullptr);
}

void set_process_affinity_command(shell::Invoke& call) {
  auto pid = take_arg<std::uint32_t>(call, "pid");
  if (!pid) return;
  auto cores = take_arg<std::vector<std::uint32_t>>(call, "cores");
  if (!cores) return;
  auto done = set_process_affinity(*pid, *cores);
  if (!done) {
    call.reject(done.error().to_string());
    return;
  }
  call.resolve(nullptr);
}

void is_process_running_command(shell::Invoke& call) {
  auto pid = take_arg<std::uint32_t>(call, "pid");
  if (!pid) return;
  call.resolve(is_process_running(*pid));
}

void kill_processes_command(shell::Invoke& call) {
  auto names = take_arg<std::vector<std::string>>(call, "processNames");
  if (!names) return;
  call.resolve(kill_processes(*names));
}

void extract_exe_icon_command(shell::Invoke& call) {
  auto path = take_arg<std::string>(call, "exePath");
  if (!path) return;
  auto icon = extract_exe_icon(*path);
  if (!icon) {
    call.reject(icon.error().to_string());
    return;
  }
  call.resolve(*icon);
}

void get_folder_size_command(shell::Invoke& call) {
  auto path = take_arg<std::string>(call, "path");
  if (!path) return;
  auto size = get_folder_size(*path);
  if (!size) {
    call.reject(size.error().to_string());
    return;
  }
  call.resolve(*size);
}

void igdb_authenticate_command(shell::Invoke& call) {
  auto client_id = take_arg<std::string>(call, "clientId");
  if (!client_id) return;
  auto client_secret = take_arg<std::string>(call, "clientSecret");
  if (!client_secret) return;
  auto result = igdb_authenticate(*client_id, *client_secret);
  if (!result) {
    call.reject(result.error().to_string());
    return;
  }
  call.resolve(serialize_igdb_auth_result(*result));
}

void igdb_search_games_command(shell::Invoke& call) {
  auto client_id = take_arg<std::string>(call, "clientId");
  if (!client_id) return;
  auto token = take_arg<std::string>(call, "accessToken");
  if (!token) return;
  auto query = take_arg<std::string>(call, "query");
  if (!query) return;
  auto limit = take_arg<std::optional<std::uint32_t>>(call, "limit");
  if (!limit) return;
  auto games = igdb_search_games(*client_id, *token, *query, *limit);
  if (!games) {
    call.reject(games.error().to_string());
    return;
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& game : *games) out.push_back(serialize_game_metadata(game));
  call.resolve(std::move(out));
}

void igdb_get_game_metadata_command(shell::Invoke& call) {
  auto client_id = take_arg<std::string>(call, "clientId");
  if (!client_id) return;
  auto token = take_arg<std::string>(call, "accessToken");
  if (!token) return;
  auto game_id = take_arg<std::uint64_t>(call, "gameId");
  if (!game_id) return;
  auto game = igdb_get_game_metadata(*client_id, *token, *game_id);
  if (!game) {
    call.reject(game.error().to_string());
    return;
  }
  call.resolve(serialize_game_metadata(*game));
}

}  // namespace

shell::ShellResult register_launcher_commands(commands::CommandRegistry& registry) {
  const commands::CommandEntry table[] = {
      {"detect_all_games", Mode::Async, detect<detect_all_games>},
      {"detect_steam_games", Mode::Async, detect<scan_steam_library>},
      {"detect_epic_games", Mode::Async, detect<scan_epic_manifests>},
      {"detect_xbox_games", Mode::Async, detect<scan_xbox_games>},
      {"detect_gog_games", Mode::Async, detect<scan_gog_registry>},
      {"detect_ubisoft_games", Mode::Async, detect<scan_ubisoft_registry>},
      {"detect_ea_games", Mode::Async, detect<scan_ea_games>},
      {"detect_battlenet_games", Mode::Async, detect<scan_battlenet_games>},
      {"detect_itch_games", Mode::Async, detect<scan_itch_apps>},
      {"launch_game", Mode::Async, launch_game_command},
      {"watch_process", Mode::Async, watch_process_command},
      {"set_process_priority", Mode::Async, set_process_priority_command},
      {"set_process_affinity", Mode::Async, set_process_affinity_command},
      {"is_process_running", Mode::Async, is_process_running_command},
      {"kill_processes", Mode::Async, kill_processes_command},
      {"extract_exe_icon", Mode::Async, extract_exe_icon_command},
      {"get_folder_size", Mode::Async, get_folder_size_command},
      {"igdb_authenticate", Mode::Async, igdb_authenticate_command},
      {"igdb_search_games", Mode::Async, igdb_search_games_command},
      {"igdb_get_game_metadata", Mode::Async, igdb_get_game_metadata_command},
  };
  return registry.add(table);
}

}  // namespace mykestrix::gaming
