// Volume space on this machine: the profile's volumes.json, else statvfs of drives/<letter>/.
#include "platform/volume.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/linux/sys_error_linux.h"
#include "platform/machine.h"
#include "platform/paths.h"

namespace mykestrix::platform {
namespace {

char drive_letter(std::string_view root) {
  if (root.size() < 2 || root[1] != ':') return 0;
  const char c = root[0];
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return c;
  return 0;
}

// The profile's figures for the drive, when volumes.json names it.
std::optional<std::expected<VolumeSpace, SysError>> configured_space(char letter) {
  std::ifstream in(machine_root() / "volumes.json");
  if (!in) return std::nullopt;
  const nlohmann::json config = nlohmann::json::parse(in, nullptr, false);
  const std::string key(1, letter);
  if (!config.is_object() || !config.contains(key) || !config[key].is_object()) return std::nullopt;
  const nlohmann::json& drive = config[key];
  if (drive.contains("error")) return std::unexpected(sys_error(drive.value("error", 1u)));
  return VolumeSpace{drive.value("available", std::uint64_t{0}), drive.value("total", std::uint64_t{0})};
}

}  // namespace

std::expected<VolumeSpace, SysError> disk_free_space(std::string_view root) {
  const char letter = drive_letter(root);
  if (letter == 0) return std::unexpected(sys_error(ERROR_PATH_NOT_FOUND));
  if (auto configured = configured_space(letter)) return *configured;
  struct statvfs stats {};
  const std::string native = to_native(std::string(1, letter) + ":\\").string();
  if (::statvfs(native.c_str(), &stats) != 0) return std::unexpected(sys_error_from_errno(errno));
  return VolumeSpace{static_cast<std::uint64_t>(stats.f_bavail) * stats.f_frsize,
                     static_cast<std::uint64_t>(stats.f_blocks) * stats.f_frsize};
}

}  // namespace mykestrix::platform
