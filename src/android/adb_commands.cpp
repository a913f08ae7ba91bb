#include "android/adb_commands.h"

#include <charconv>

#include <fmt/format.h>

namespace mykestrix::android {
namespace {

std::string address_of(std::string_view ip_address, std::uint32_t port) {
  return fmt::format("{}:{}", ip_address, port);
}

std::string both_outputs(const ToolOutput& output) { return trim_text(output.out) + trim_text(output.err); }

std::string remove_all(std::string text, std::string_view what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what)) text.erase(at, what.size());
  return text;
}

}  // namespace

nlohmann::ordered_json adb_devices_json(const std::vector<AdbDevice>& devices) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const AdbDevice& d : devices) {
    nlohmann::ordered_json entry;
    entry["serial"] = d.serial;
    entry["state"] = d.state;
    entry["model"] = d.model ? nlohmann::ordered_json(*d.model) : nlohmann::ordered_json(nullptr);
    out.push_back(std::move(entry));
  }
  return out;
}

nlohmann::ordered_json device_info_json(const AndroidDeviceInfo& info) {
  nlohmann::ordered_json out;
  out["android_version"] = info.android_version;
  out["battery_level"] = info.battery_level;
  out["model"] = info.model;
  out["serial"] = info.serial;
  return out;
}

std::vector<AdbDevice> parse_adb_devices(std::string_view out) {
  std::vector<AdbDevice> devices;
  const auto lines = split_lines(out);
  for (std::size_t i = 1; i < lines.size(); ++i) {  // the first line is adb's heading
    const auto tokens = split_tokens(lines[i]);
    if (tokens.size() < 2) continue;
    AdbDevice device{std::string(tokens[0]), std::string(tokens[1]), std::nullopt};
    for (std::string_view token : tokens) {
      if (token.starts_with("model:")) {
        device.model = remove_all(std::string(token), "model:");
        break;
      }
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

std::optional<std::string> parse_device_ip(std::string_view out) {
  for (std::string_view line : split_lines(out)) {
    if (line.find("src") == std::string_view::npos) continue;
    const auto tokens = split_tokens(line);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i] != "src") continue;
      if (i + 1 < tokens.size()) return std::string(tokens[i + 1]);
      break;
    }
  }
  return std::nullopt;
}

std::uint32_t parse_battery_level(std::string_view out) {
  for (std::string_view line : split_lines(out)) {
    if (line.find("level:") == std::string_view::npos) continue;
    const auto first = line.find(':');
    std::string_view part = line.substr(first + 1);
    part = part.substr(0, part.find(':'));
    std::string value = trim_text(part);
    std::string_view digits = value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint32_t level = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), level);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return level;
  }
  return 0;
}

AppResult<ToolOutput> Adb::run(std::vector<std::string> args, std::string_view context,
                               std::optional<std::string> input) const {
  auto program = prepare_adb_runtime(resource_dir, runtime_dir);
  if (!program) return std::unexpected(program.error());
  ToolRun run;
  run.program = *program;
  run.args = std::move(args);
  run.stdin_text = std::move(input);
  run.time_limit = time_limit;
  return run_tool(run, context);
}

AppResult<std::vector<AdbDevice>> get_adb_devices(const Adb& adb) {
  auto output = adb.run({"devices", "-l"}, "Failed to run adb");
  if (!output) return std::unexpected(output.error());
  return parse_adb_devices(output->out);
}

AppResult<std::string> connect_wireless_adb(const Adb& adb, std::string_view ip_address, std::uint32_t port) {
  const std::string address = address_of(ip_address, port);
  auto output = adb.run({"connect", address}, "Failed to connect adb");
  if (!output) return std::unexpected(output.error());
  if (output->out.find("connected") != std::string::npos) return "Connected to " + address;
  return std::unexpected(AppError::owned_message("Failed to connect: " + both_outputs(*output)));
}

AppResult<std::string> disconnect_adb(const Adb& adb, const std::optional<std::string>& serial) {
  std::vector<std::string> args{"disconnect"};
  if (serial) args.push_back(*serial);
  auto output = adb.run(std::move(args), "Failed to disconnect adb");
  if (!output) return std::unexpected(output.error());
  return output->out;
}

AppResult<std::string> start_adb_server(const Adb& adb) {
  auto output = adb.run({"start-server"}, "Failed to start ADB server");
  if (!output) return std::unexpected(output.error());
  return output->out;
}

AppResult<std::string> kill_adb_server(const Adb& adb) {
  auto output = adb.run({"kill-server"}, "Failed to kill ADB server");
  if (!output) return std::unexpected(output.error());
  return output->out;
}

AppResult<std::string> enable_tcpip_mode(const Adb& adb, const std::string& serial, std::uint32_t port) {
  auto output = adb.run({"-s", serial, "tcpip", std::to_string(port)}, "Failed to enable TCP/IP mode");
  if (!output) return std::unexpected(output.error());
  if (output->exit_code == 0 || output->out.find("restarting") != std::string::npos)
    return fmt::format("TCP/IP mode enabled on port {}", port);
  return std::unexpected(AppError::owned_message("Failed: " + both_outputs(*output)));
}

AppResult<std::string> get_device_ip(const Adb& adb, const std::string& serial) {
  auto output = adb.run({"-s", serial, "shell", "ip", "route"}, "Failed to get device IP");
  if (!output) return std::unexpected(output.error());
  if (auto ip = parse_device_ip(output->out)) return *ip;
  return std::unexpected(AppError::owned_message("Could not determine device IP address"));
}

AppResult<AndroidDeviceInfo> get_device_info(const Adb& adb, const std::string& serial) {
  AndroidDeviceInfo info;
  info.serial = serial;
  auto model = adb.run({"-s", serial, "shell", "getprop", "ro.product.model"}, "Failed to get Android model");
  if (!model) return std::unexpected(model.error());
  info.model = trim_text(model->out);
  auto version =
      adb.run({"-s", serial, "shell", "getprop", "ro.build.version.release"}, "Failed to get Android version");
  if (!version) return std::unexpected(version.error());
  info.android_version = trim_text(version->out);
  auto battery = adb.run({"-s", serial, "shell", "dumpsys", "battery"}, "Failed to get Android battery");
  if (!battery) return std::unexpected(battery.error());
  info.battery_level = parse_battery_level(battery->out);
  return info;
}

AppResult<std::string> pair_wireless_device(const Adb& adb, std::string_view ip_address, std::uint32_t port,
                                            const std::string& pairing_code) {
  auto output = adb.run({"pair", address_of(ip_address, port)}, "Failed to pair device", pairing_code + "\n");
  if (!output) return std::unexpected(output.error());
  if (output->out.find("paired") != std::string::npos) return std::string("Device paired successfully");
  return std::unexpected(AppError::owned_message("Pairing failed: " + both_outputs(*output)));
}

}  // namespace mykestrix::android
