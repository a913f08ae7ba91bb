#include "platform/hwmon/config.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace mykestrix::hwmon {
namespace {

using nlohmann::json;

std::filesystem::path inside(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::path p(name);
  return p.is_absolute() ? p : folder / p;
}

std::expected<CallBehaviour, std::string> read_behaviour(const std::string& name, const json& j, CallBehaviour base) {
  if (!j.is_object()) return std::unexpected("calls." + name + " must be an object");
  for (const auto& [key, value] : j.items()) {
    if (key == "block" && value.is_boolean()) {
      base.block = value.get<bool>();
    } else if (key == "delay_ms" && value.is_number_integer() && value.get<long long>() >= 0) {
      base.delay_ms = value.get<long long>();
    } else if (key == "fail" && value.is_boolean()) {
      base.fail = value.get<bool>();
    } else if (key == "text" && value.is_string()) {
      base.text = value.get<std::string>();
    } else if (key == "write_bytes" && value.is_number_integer() && value.get<long long>() >= 0) {
      base.write_bytes = value.get<long long>();
    } else {
      return std::unexpected("calls." + name + "." + key + " is not a known setting of the right type");
    }
  }
  return base;
}

}  // namespace

CallBehaviour HwmonConfig::behaviour(std::string_view entry_point) const {
  if (auto found = calls.find(entry_point); found != calls.end()) return found->second;
  CallBehaviour plain;
  plain.block = block_by_default && entry_point != "DestroyHardwareMonitor";
  return plain;
}

std::expected<HwmonConfig, std::string> parse_config(std::string_view text, const std::filesystem::path& folder,
                                                     bool block_by_default) {
  HwmonConfig config;
  config.folder = folder;
  config.block_by_default = block_by_default;
  config.release_file = folder / "release";
  config.events_dir = folder / "events";
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return std::unexpected(std::string("config.json is not valid JSON"));
  if (!root.is_object()) return std::unexpected(std::string("config.json must hold an object"));
  for (const auto& [key, value] : root.items()) {
    if (key == "mode" && value.is_string()) {
      const auto mode = value.get<std::string>();
      if (mode == "real") {
        config.mode = ReportMode::real;
      } else if (mode == "fixture") {
        config.mode = ReportMode::fixture;
      } else {
        return std::unexpected("mode must be \"real\" or \"fixture\", not \"" + mode + "\"");
      }
    } else if (key == "sysfs_root" && value.is_string()) {
      config.sysfs_root = inside(folder, value.get<std::string>());
    } else if (key == "report" && value.is_string()) {
      config.reports = {inside(folder, value.get<std::string>())};
    } else if (key == "reports" && value.is_array()) {
      config.reports.clear();
      for (const auto& item : value) {
        if (!item.is_string()) return std::unexpected(std::string("reports must list file names"));
        config.reports.push_back(inside(folder, item.get<std::string>()));
      }
    } else if (key == "key_status" && value.is_array()) {
      for (const auto& item : value) {
        if (item.is_string()) {
          config.key_status.push_back({item.get<std::string>(), std::nullopt});
        } else if (item.is_object() && item.size() == 1 && item.contains("file") && item["file"].is_string()) {
          config.key_status.push_back({{}, inside(folder, item["file"].get<std::string>())});
        } else {
          return std::unexpected(std::string("key_status items must be texts or {\"file\": name}"));
        }
      }
    } else if (key == "events_dir" && value.is_string()) {
      config.events_dir = inside(folder, value.get<std::string>());
    } else if (key == "call_log" && value.is_string()) {
      config.call_log = inside(folder, value.get<std::string>());
    } else if (key == "release_file" && value.is_string()) {
      config.release_file = inside(folder, value.get<std::string>());
    } else if (key == "start_event" && value.is_boolean()) {
      config.start_event = value.get<bool>();
    } else if (key == "calls" && value.is_object()) {
      for (const auto& [name, settings] : value.items()) {
        CallBehaviour base = config.behaviour(name);
        auto read = read_behaviour(name, settings, base);
        if (!read) return std::unexpected(read.error());
        config.calls[name] = *read;
      }
    } else {
      return std::unexpected(key + " is not a known setting of the right type");
    }
  }
  if (config.mode == ReportMode::fixture && config.reports.empty()) {
    return std::unexpected(std::string("fixture mode needs \"report\" or \"reports\""));
  }
  return config;
}

std::expected<HwmonConfig, std::string> load_config(const std::filesystem::path& folder, bool block_by_default) {
  if (folder.empty()) {
    HwmonConfig plain;
    plain.block_by_default = block_by_default;
    return plain;
  }
  std::ifstream in(folder / "config.json", std::ios::binary);
  if (!in) return parse_config("{}", folder, block_by_default);
  std::ostringstream text;
  text << in.rdbuf();
  return parse_config(text.str(), folder, block_by_default);
}

}  // namespace mykestrix::hwmon
