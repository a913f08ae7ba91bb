#include "android/android_commands.h"

#include "android/adb_commands.h"
#include "android/cast_launch.h"
#include "android/cast_state.h"
#include "android/listings.h"
#include "android/resource_dir.h"
#include "commands/answer.h"
#include "runtime/blocking.h"

namespace mykestrix::android {
namespace {

using commands::Mode;
using commands::take_arg;

Adb adb_of(const shell::Invoke& call) { return Adb{app_resource_dir(call.app)}; }

template <class T, class Writer>
void answer_with(const shell::Invoke& call, const AppResult<T>& result, Writer write) {
  if (!result) {
    call.reject(result.error().to_string());
    return;
  }
  call.resolve(write(*result));
}

void answer_text(const shell::Invoke& call, const AppResult<std::string>& result) {
  answer_with(call, result, [](const std::string& text) { return nlohmann::ordered_json(text); });
}

std::shared_ptr<CastState> cast_state(const shell::Invoke& call) {
  return commands::take_state<CastState>(call, "state", "CastState");
}

void answer_cast_start(const shell::Invoke& call, const CastOptions& options) {
  auto state = cast_state(call);
  if (!state) return;
  answer_with(call, launch_mirror_client(app_resource_dir(call.app), options, *state), [](std::uint32_t pid) {
    return nlohmann::ordered_json{{"pid", pid}};
  });
}

void start_cast(shell::Invoke& call) {
  auto options = take_arg<CastOptions>(call, "options");
  if (!options) return;
  answer_cast_start(call, *options);
}

void start_wireless_cast(shell::Invoke& call) {
  auto ip = take_arg<std::string>(call, "ipAddress");
  if (!ip) return;
  auto port = take_arg<std::uint32_t>(call, "port");
  if (!port) return;
  auto options = take_arg<CastOptions>(call, "options");
  if (!options) return;
  options->tcpip = *ip + ":" + std::to_string(*port);
  answer_cast_start(call, *options);
}

void get_cast_status_command(shell::Invoke& call) {
  auto state = cast_state(call);
  if (!state) return;
  call.resolve(cast_status_json(get_cast_status(*state)));
}

void stop_cast_command(shell::Invoke& call) {
  auto pid = take_arg<std::optional<std::uint32_t>>(call, "pid");
  if (!pid) return;
  auto state = cast_state(call);
  if (!state) return;
  answer_text(call, stop_cast(*state, *pid));
}

void get_adb_devices_command(shell::Invoke& call) {
  answer_with(call, get_adb_devices(adb_of(call)), adb_devices_json);
}

void connect_wireless_adb_command(shell::Invoke& call) {
  auto ip = take_arg<std::string>(call, "ipAddress");
  if (!ip) return;
  auto port = take_arg<std::uint32_t>(call, "port");
  if (!port) return;
  answer_text(call, connect_wireless_adb(adb_of(call), *ip, *port));
}

void disconnect_adb_command(shell::Invoke& call) {
  auto serial = take_arg<std::optional<std::string>>(call, "serial");
  if (!serial) return;
  answer_text(call, disconnect_adb(adb_of(call), *serial));
}

void start_adb_server_command(shell::Invoke& call) { answer_text(call, start_adb_server(adb_of(call))); }
void kill_adb_server_command(shell::Invoke& call) { answer_text(call, kill_adb_server(adb_of(call))); }

void enable_tcpip_mode_command(shell::Invoke& call) {
  auto serial = take_arg<std::string>(call, "serial");
  if (!serial) return;
  auto port = take_arg<std::uint32_t>(call, "port");
  if (!port) return;
  answer_text(call, enable_tcpip_mode(adb_of(call), *serial, *port));
}

void get_device_ip_command(shell::Invoke& call) {
  auto serial = take_arg<std::string>(call, "serial");
  if (!serial) return;
  answer_text(call, get_device_ip(adb_of(call), *serial));
}

void get_device_info_command(shell::Invoke& call) {
  auto serial = take_arg<std::string>(call, "serial");
  if (!serial) return;
  answer_with(call, get_device_info(adb_of(call), *serial), device_info_json);
}

void pair_wireless_device_command(shell::Invoke& call) {
  auto ip = take_arg<std::string>(call, "ipAddress");
  if (!ip) return;
  auto port = take_arg<std::uint32_t>(call, "port");
  if (!port) return;
  auto code = take_arg<std::string>(call, "pairingCode");
  if (!code) return;
  auto result = runtime::run_blocking(
      call.app.runtime(), "pair device",
      [adb = adb_of(call), ip = *ip, port = *port, code = *code] { return pair_wireless_device(adb, ip, port, code); });
  answer_text(call, result);
}

template <Listing L>
void list_command(shell::Invoke& call) {
  auto serial = take_arg<std::string>(call, "serial");
  if (!serial) return;
  answer_with(call, list_device(MirrorListing{app_resource_dir(call.app)}, L, *serial),
              [](const nlohmann::ordered_json& json) { return json; });
}

}  // namespace

shell::ShellResult register_android_commands(commands::CommandRegistry& registry) {
  registry.add_state([](const shell::App& app) { app.manage(std::make_shared<CastState>()); });
  const commands::CommandEntry table[] = {
      {"get_adb_devices", Mode::Sync, get_adb_devices_command},
      {"connect_wireless_adb", Mode::Sync, connect_wireless_adb_command},
      {"disconnect_adb", Mode::Sync, disconnect_adb_command},
      {"start_adb_server", Mode::Sync, start_adb_server_command},
      {"kill_adb_server", Mode::Sync, kill_adb_server_command},
      {"enable_tcpip_mode", Mode::Sync, enable_tcpip_mode_command},
      {"get_device_ip", Mode::Sync, get_device_ip_command},
      {"get_device_info", Mode::Sync, get_device_info_command},
      {"list_displays", Mode::Sync, list_command<Listing::Displays>},
      {"list_cameras", Mode::Sync, list_command<Listing::Cameras>},
      {"list_apps", Mode::Sync, list_command<Listing::Apps>},
      {"list_encoders", Mode::Sync, list_command<Listing::Encoders>},
      {"start_cast", Mode::Sync, start_cast},
      {"start_wireless_cast", Mode::Sync, start_wireless_cast},
      {"get_cast_status", Mode::Sync, get_cast_status_command},
      {"stop_cast", Mode::Sync, stop_cast_command},
      {"pair_wireless_device", Mode::Async, pair_wireless_device_command},
  };
  return registry.add(table);
}

}  // namespace mykestrix::android
