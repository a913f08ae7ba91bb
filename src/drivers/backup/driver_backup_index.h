#pragma once
// all_drivers.csv: one row per INF file below a driver backup folder, read from the exported
// INF files themselves ([Version], [Strings], [Manufacturer] and the models sections).
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/path_check_error.h"

namespace mykestrix::drivers {

struct InfDevice {
  std::string device_name;
  std::optional<std::string> provider;
  std::string hardware_id;
};

struct InfSummary {
  std::filesystem::path path;
  std::string file_name;
  std::vector<InfDevice> devices;
  std::optional<std::string> driver_version;
  std::optional<std::string> driver_date;
  std::optional<std::string> class_name;
  std::optional<std::string> provider;
};

using InfStrings = std::map<std::string, std::string>;
// Models section name -> (description, hardware ID), in file order.
using InfModels = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// Every INF file below the folder (none when it is not a readable folder), sorted by path.
std::expected<std::vector<std::filesystem::path>, PathCheckError> collect_inf_files(
    const std::filesystem::path& folder);
// The text of an INF file's bytes: UTF-16 by its byte order mark, UTF-8, else Latin-1.
std::string decode_inf_text(std::string_view bytes);
InfSummary read_inf_summary(const std::filesystem::path& path, std::string_view bytes);
// "%key%" replaced by the strings value of exactly that key; any other text unchanged.
std::string resolve_inf_string(const std::string& text, const InfStrings& strings);
void parse_models_line(std::string_view line, const std::string& section, InfModels& models);
std::string csv_field(std::string_view text);
std::expected<void, PathCheckError> write_driver_backup_csv(const std::vector<InfSummary>& summaries,
                                                            const std::filesystem::path& backup_folder,
                                                            const std::filesystem::path& csv_path);
std::expected<void, PathCheckError> build_driver_backup_index(const std::filesystem::path& backup_folder,
                                                              const std::filesystem::path& csv_path);

}  // namespace mykestrix::drivers
