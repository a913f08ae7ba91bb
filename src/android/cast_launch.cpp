#include "android/cast_launch.h"

#include <fmt/format.h>

#include "android/mirror_env.h"
#include "json/debug.h"
#include "platform/log/log.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace mykestrix::android {
namespace {

constexpr std::string_view LOG_TARGET = "mykestrix_lib::android::cast";

}  // namespace

std::string format_args_for_log(const std::vector<std::string>& args) {
  std::string text = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    text += json::debug_string(args[i]);
  }
  return text + "]";
}

AppResult<std::uint32_t> launch_mirror_client(const ResourceDir& resource_dir, const CastOptions& options,
                                              CastState& state) {
  if (auto running = state.query())
    return std::unexpected(AppError::owned_message(fmt::format("Cast is already running (PID {})", running->pid)));
  auto client = resolve_mirror_tool_file(resource_dir, MIRROR_CLIENT_FILE);
  if (!client) return std::unexpected(client.error());
  const std::vector<std::string> args = mirror_client_args(options);
  auto server = resolve_mirror_tool_file(resource_dir, MIRROR_SERVER_FILE);
  if (!server) return std::unexpected(server.error());
  const fs::path client_dir = client->parent_path();
  if (client_dir.empty()) return std::unexpected(AppError::state_unavailable("kxmirror directory"));
  log::debug(LOG_TARGET, "kxmirror args: " + format_args_for_log(args));

  platform::ProcessOptions start;
  start.program = client->string();
  start.args = args;
  start.working_dir = client_dir.string();
  start.env_set = mirror_client_env(*server, client_dir);
  start.creation_flags = platform::CREATE_NO_WINDOW;
  auto child = platform::spawn_watched(start, [](const platform::WatchedExit& ended) {
    if (ended.exit_code == 0) return;
    log::warn(LOG_TARGET, fmt::format("kxmirror exited with code {}: {}", ended.exit_code,
                                             std::string_view(ended.stderr_tail)));
  });
  if (!child) return std::unexpected(AppError::io("Failed to start cast", ErrorSource::os(child.error())));
  state.set(CastProcess{child->pid, child->start_time});
  return child->pid;
}

}  // namespace mykestrix::android
