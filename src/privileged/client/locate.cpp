#include "privileged/client/locate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include <fmt/format.h>

#include "platform/environment.h"
#include "platform/log/log.h"
#include "platform/process.h"

namespace mykestrix::privileged {

namespace {

constexpr std::string_view LOG_TARGET = "mykestrix_lib::privileged::client";

// Any entry whose metadata can be read, links followed.
bool entry_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

bool valid_runtime(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / HWMON_WRAPPER_FILE, ec);
}

std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

HelperLocations default_helper_locations() {
  HelperLocations where;
  auto exe = platform::current_executable();
  if (!exe.empty()) where.program_dir = exe.parent_path();
#ifdef MYKESTRIX_RESOURCE_DIR
  where.resource_dir = std::filesystem::path(MYKESTRIX_RESOURCE_DIR);
#endif
#ifdef MYKESTRIX_SOURCE_DIR
  where.dev_source_dir = std::filesystem::path(MYKESTRIX_SOURCE_DIR);
#endif
  return where;
}

std::expected<std::filesystem::path, std::string> find_helper_program(const HelperLocations& where) {
  for (const auto& dir : {where.program_dir, where.resource_dir}) {
    if (!dir) continue;
    auto candidate = *dir / HELPER_PROGRAM_FILE;
    if (entry_exists(candidate)) return candidate;
  }
  return std::unexpected(fmt::format("MyKestrix service binary not found: {}", HELPER_PROGRAM_FILE));
}

std::expected<std::filesystem::path, std::string> find_hwmon_runtime(const HelperLocations& where) {
  if (auto dir = platform::get_env("MYKESTRIX_HWMON_DIR")) {
    std::filesystem::path folder(*dir);
    if (!valid_runtime(folder))
      return std::unexpected(
          fmt::format("MyKestrix hardware monitor runtime not found: {}", (folder / HWMON_WRAPPER_FILE).string()));
    log::info(LOG_TARGET, fmt::format("Selected hardware monitor runtime from MYKESTRIX_HWMON_DIR: {}", *dir));
    return folder;
  }

  std::string backend = "pawnio";
  if (auto value = platform::get_env("MYKESTRIX_HWMON_BACKEND")) {
    const std::string lower = ascii_lower(*value);
    if (lower == "v1" || lower == "pawnio")
      backend = "pawnio";
    else if (lower == "v0" || lower == "ring0" || lower == "winring0")
      backend = "ring0";
    else
      return std::unexpected(fmt::format("unsupported hardware monitor variant: {}", lower));
  }
  log::info(LOG_TARGET, fmt::format("Resolving hardware monitor runtime backend: {}", backend));

  struct Candidate {
    std::optional<std::filesystem::path> folder;
    std::string_view message;
  };
  auto under = [](const std::optional<std::filesystem::path>& base, std::initializer_list<std::string_view> parts) {
    if (!base) return std::optional<std::filesystem::path>{};
    std::filesystem::path p = *base;
    for (auto part : parts) p /= std::string(part);
    return std::optional<std::filesystem::path>{p};
  };
  const std::array<Candidate, 4> candidates{{
      {under(where.resource_dir, {"hwmon", "v1"}), "Selected hardware monitor runtime from app resources: {}"},
      {under(where.program_dir, {"hwmon", "v1"}), "Selected hardware monitor runtime next to executable: {}"},
      {under(where.dev_source_dir, {"resources", "hwmon", "v1"}),
       "Selected hardware monitor runtime from dev resources: {}"},
      {under(where.dev_source_dir, {"resources", "hwmon", backend}),
       "Selected hardware monitor runtime from dev resources: {}"},
  }};
  for (const auto& c : candidates) {
    if (!c.folder || !valid_runtime(*c.folder)) continue;
    log::info(LOG_TARGET, fmt::format(fmt::runtime(c.message), c.folder->string()));
    return *c.folder;
  }
  return std::unexpected(fmt::format("MyKestrix hardware monitor runtime not found for backend: {}", backend));
}

}  // namespace mykestrix::privileged
