#include "drivers/backup/driver_backup.h"

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <system_error>

#include "drivers/backup/driver_backup_index.h"
#include "json/utf8.h"
#include "platform/log/log.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "text/unicode.h"

namespace mykestrix::drivers {

namespace fs = std::filesystem;

namespace {

using Groups = std::map<std::string, std::map<std::string, std::vector<SignedDriverRow>>>;

PathCheckError io_error(const char* context, const std::error_code& error) {
  return PathCheckError::io_failure(context, ErrorSource::os(error));
}

bool kept(char32_t c) {
  if (text::is_alphanumeric(c)) return true;
  return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '_';
}

// True when `inner`, resolved by name, lies inside `outer` (or is it).
bool lies_inside(const fs::path& inner, const fs::path& outer) {
  const fs::path relative =
      fs::absolute(inner).lexically_normal().lexically_relative(fs::absolute(outer).lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

std::expected<void, PathCheckError> make_folder(const fs::path& folder, const fs::path& backup, const char* context) {
  if (!lies_inside(folder, backup))
    return std::unexpected(io_error(context, std::make_error_code(std::errc::permission_denied)));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(io_error(context, ec));
  return {};
}

bool exported(const std::string& inf_key, const fs::path& folder) {
  platform::ProcessOptions options;
  options.program = "pnputil";
  options.args = {"/export-driver", inf_key, folder.string()};
  auto finished = platform::run_process(options);
  return finished && finished->exit_code == 0;
}

}  // namespace

std::string sanitize_folder_name(const std::string& name) {
  if (!name.empty() && name.find_first_not_of('.') == std::string::npos) return std::string(name.size(), '_');
  std::string out;
  std::string_view rest = name;
  while (!rest.empty()) {
    const text::CodePointStep step = text::next_code_point(rest);
    if (step.code_point && kept(*step.code_point)) {
      out.append(rest.substr(0, step.length));
    } else {
      out += '_';
    }
    rest.remove_prefix(step.length);
  }
  return out;
}

std::expected<DriverBackupResult, PathCheckError> backup_rows(const std::string& directory_path,
                                                              const std::vector<SignedDriverRow>& rows) {
  const fs::path backup = platform::to_native(directory_path);
  Groups groups;
  for (const SignedDriverRow& row : rows) {
    if (is_microsoft_driver(row) || !row.InfName) continue;
    const auto key = oem_inf_key(*row.InfName);
    if (!key) continue;
    groups[row.DeviceClass.value_or("Unknown_Class")][*key].push_back(row);
  }
  DriverBackupResult result;
  result.backup_path = directory_path;
  if (groups.empty()) {
    result.success = true;
    result.message = "No third-party drivers found to backup";
    return result;
  }
  for (const auto& [class_key, packages] : groups) {
    const fs::path class_folder = backup / sanitize_folder_name(class_key);
    if (auto made = make_folder(class_folder, backup, "Failed to create class directory"); !made)
      return std::unexpected(made.error());
    for (const auto& [inf_key, group] : packages) {
      const SignedDriverRow& first = group.front();
      const fs::path package_folder =
          class_folder / sanitize_folder_name(fmt::format("{}_{} Package", first.DeviceName.value_or("Unknown_Device"),
                                                          first.DriverVersion.value_or("Unknown_Version")));
      if (auto made = make_folder(package_folder, backup, "Failed to create driver directory"); !made)
        return std::unexpected(made.error());
      const std::string path_text = json::decode_utf8_lossy(package_folder.string());
      if (path_text.find("..") != std::string::npos || path_text.find('%') != std::string::npos ||
          !exported(inf_key, package_folder)) {
        ++result.failed_count;
        continue;
      }
      ++result.backed_up_count;
      for (const SignedDriverRow& row : group) result.drivers.push_back(to_driver_info(row));
    }
  }
  // The index only describes the backup; the exports stand without it.
  (void)build_driver_backup_index(backup, backup / "all_drivers.csv");
  result.success = result.backed_up_count > 0;
  result.message = fmt::format("Backup completed. {} driver packages exported, {} failed.", result.backed_up_count,
                               result.failed_count);
  return result;
}

std::expected<DriverBackupResult, PathCheckError> backup_drivers(const std::string& directory_path) {
  log::info("mykestrix_lib::drivers::backup", "Starting driver backup to: " + directory_path);
  const fs::path backup = platform::to_native(directory_path);
  std::error_code ec;
  // Whatever already stands at the path is used as it is.
  if (!fs::exists(fs::status(backup, ec))) {
    fs::create_directories(backup, ec);
    if (ec) return std::unexpected(io_error("Failed to create driver backup directory", ec));
  }
  auto connection = connect_wmi();
  if (!connection) return std::unexpected(connection.error());
  auto rows = query_pnp_signed_drivers(*connection);
  if (!rows) return std::unexpected(PathCheckError::other("Failed to query drivers: " + rows.error().to_string()));
  return backup_rows(directory_path, *rows);
}

nlohmann::ordered_json driver_backup_json(const DriverBackupResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["success"] = result.success;
  out["message"] = result.message;
  out["backup_path"] = result.backup_path;
  out["backed_up_count"] = result.backed_up_count;
  out["failed_count"] = result.failed_count;
  out["drivers"] = nlohmann::ordered_json::array();
  for (const DriverInfo& info : result.drivers) out["drivers"].push_back(driver_info_json(info));
  return out;
}

}  // namespace mykestrix::drivers
