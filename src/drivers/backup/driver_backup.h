#pragma once
// Saving every non-Microsoft driver package the machine's devices use into a chosen folder,
// one folder per device class and one per package, exported by pnputil, then the index.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "drivers/backup/driver_listing.h"
#include "error/path_check_error.h"

namespace mykestrix::drivers {

struct DriverBackupResult {
  bool success = false;
  std::string message;
  std::string backup_path;
  std::size_t backed_up_count = 0;
  std::size_t failed_count = 0;
  std::vector<DriverInfo> drivers;
};

// Characters that are neither Unicode letters or digits nor one of " ()-._" become "_"; a
// name of dots only becomes as many "_", so it can never name the folder or its parent.
std::string sanitize_folder_name(const std::string& name);

std::expected<DriverBackupResult, PathCheckError> backup_rows(const std::string& directory_path,
                                                              const std::vector<SignedDriverRow>& rows);
std::expected<DriverBackupResult, PathCheckError> backup_drivers(const std::string& directory_path);

nlohmann::ordered_json driver_backup_json(const DriverBackupResult& result);

}  // namespace mykestrix::drivers
