#include "drivers/backup/driver_backup_index.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "json/utf8.h"
#include "platform/unicode.h"
#include "text/unicode.h"

namespace mykestrix::drivers {

namespace fs = std::filesystem;

namespace {

PathCheckError io_error(const char* context, const std::error_code& error) {
  return PathCheckError::io_failure(context, ErrorSource::os(error));
}

bool has_inf_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return false;
  const std::string ext = name.substr(dot + 1);
  return ext.size() == 3 && (ext[0] | 0x20) == 'i' && (ext[1] | 0x20) == 'n' && (ext[2] | 0x20) == 'f';
}

std::expected<void, PathCheckError> collect_into(const fs::path& folder, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(io_error("Failed to read driver backup directory", ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(io_error("Failed to read driver backup entry", ec));
    const bool directory = it->is_directory(ec);
    if (ec) return std::unexpected(io_error("Failed to read driver backup entry", ec));
    if (directory) {
      if (auto inner = collect_into(it->path(), out); !inner) return inner;
    } else if (has_inf_extension(it->path().filename().string())) {
      out.push_back(it->path());
    }
  }
  if (ec) return std::unexpected(io_error("Failed to read driver backup entry", ec));
  return {};
}

std::string from_utf16(std::string_view bytes, bool little_endian) {
  const std::span raw(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return platform::utf16_to_utf8(platform::utf16_units(raw, little_endian));
}

std::string trim_copy(std::string_view text) { return std::string(text::trim(text)); }

std::string strip_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

bool is_models_section(const std::string& section, const std::vector<std::pair<std::string, std::string>>& makers) {
  for (const auto& [key, value] : makers) {
    const std::string lower = text::to_lower(value);
    if (lower.starts_with(section) || section.starts_with(lower)) return true;
  }
  for (const auto& [key, value] : makers) {
    const std::string first = text::to_lower(value.substr(0, value.find(',')));
    if (section.starts_with(first)) return true;
  }
  return false;
}

std::string relative_folder(const fs::path& inf, const fs::path& backup_folder) {
  if (!inf.has_parent_path()) return "Unknown";
  const fs::path parent = inf.parent_path().lexically_normal();
  const fs::path base = backup_folder.lexically_normal();
  const fs::path relative = parent.lexically_relative(base);
  if (relative.empty() || *relative.begin() == "..") return "Unknown";
  if (relative == ".") return "";
  return json::decode_utf8_lossy(relative.string());
}

std::string joined(const std::vector<InfDevice>& devices, std::string InfDevice::*field) {
  std::string out;
  for (std::size_t i = 0; i < devices.size(); ++i) out += (i ? "; " : "") + devices[i].*field;
  return out;
}

}  // namespace

std::expected<std::vector<fs::path>, PathCheckError> collect_inf_files(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::vector<fs::path>{};
  std::vector<fs::path> out;
  if (auto collected = collect_into(folder, out); !collected) return std::unexpected(collected.error());
  // fs::path compares component by component, each component as its bytes.
  std::sort(out.begin(), out.end());
  return out;
}

std::string decode_inf_text(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return from_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFE\xFF")) return from_utf16(bytes.substr(2), false);
  if (bytes.starts_with("\xEF\xBB\xBF")) return json::decode_utf8_lossy(bytes.substr(3));
  std::string utf8 = json::decode_utf8_lossy(bytes);
  if (utf8 == bytes) return utf8;
  std::string latin1;
  for (unsigned char c : bytes) platform::append_utf8(latin1, c);
  return latin1;
}

std::string resolve_inf_string(const std::string& text, const InfStrings& strings) {
  if (text.size() > 2 && text.front() == '%' && text.back() == '%') {
    if (auto found = strings.find(text.substr(1, text.size() - 2)); found != strings.end()) return found->second;
  }
  return text;
}

void parse_models_line(std::string_view line, const std::string& section, InfModels& models) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return;
  const std::string description = trim_copy(line.substr(0, eq));
  const std::string right = trim_copy(line.substr(eq + 1));
  std::vector<std::string_view> items;
  std::size_t start = 0;
  while (true) {
    const auto comma = right.find(',', start);
    items.push_back(
        std::string_view(right).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (items.size() < 2) return;
  const std::string id = trim_copy(items[1]);
  if (id.empty()) return;
  const std::string upper = text::to_upper(id);
  bool accepted = upper.find("VEN_") != std::string::npos || upper.find("DEV_") != std::string::npos;
  for (const char* prefix : {"PCI\\", "USB\\", "HDAUDIO\\", "ACPI\\", "HID\\", "SWD\\", "ROOT\\"}) {
    accepted = accepted || upper.starts_with(prefix);
  }
  if (!accepted) return;
  auto it = std::find_if(models.begin(), models.end(), [&](const auto& entry) { return entry.first == section; });
  if (it == models.end()) it = models.insert(models.end(), {section, {}});
  it->second.emplace_back(description, id);
}

InfSummary read_inf_summary(const fs::path& path, std::string_view bytes) {
  InfSummary summary;
  summary.path = path;
  const std::string name = path.filename().string();
  summary.file_name = json::decode_utf8_lossy(name) == name ? name : "unknown.inf";
  InfStrings strings;
  std::vector<std::pair<std::string, std::string>> makers;
  InfModels models;
  std::string section;
  const std::string content = decode_inf_text(bytes);
  std::size_t start = 0;
  while (start <= content.size()) {
    auto end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view raw = std::string_view(content).substr(start, end - start);
    start = end + 1;
    const std::string line = trim_copy(raw);
    if (line.empty()) {
      if (end == content.size()) break;
      continue;
    }
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      section = text::to_lower(line.substr(1, line.size() - 2));
    } else if (line.front() != ';') {
      const auto eq = line.find('=');
      if (section == "version") {
        if (eq != std::string::npos) {
          const std::string key = text::to_lower(trim_copy(std::string_view(line).substr(0, eq)));
          const std::string value = strip_quotes(text::trim(std::string_view(line).substr(eq + 1)));
          if (key == "class") {
            summary.class_name = value;
          } else if (key == "provider") {
            summary.provider = value;
          } else if (key == "driverver") {
            const auto comma = value.find(',');
            summary.driver_date = trim_copy(std::string_view(value).substr(0, comma));
            if (comma != std::string::npos)
              summary.driver_version = trim_copy(std::string_view(value).substr(comma + 1));
          }
        }
      } else if (section == "strings") {
        if (eq != std::string::npos)
          strings[trim_copy(std::string_view(line).substr(0, eq))] =
              strip_quotes(text::trim(std::string_view(line).substr(eq + 1)));
      } else if (section == "manufacturer") {
        if (eq != std::string::npos)
          makers.emplace_back(trim_copy(std::string_view(line).substr(0, eq)),
                              trim_copy(std::string_view(line).substr(eq + 1)));
      } else if (is_models_section(section, makers)) {
        parse_models_line(line, section, models);
      }
    }
    if (end == content.size()) break;
  }
  for (const auto& [name_of_section, entries] : models) {
    for (const auto& [description, id] : entries) {
      InfDevice device;
      device.device_name = resolve_inf_string(description, strings);
      if (summary.provider) device.provider = resolve_inf_string(*summary.provider, strings);
      device.hardware_id = id;
      summary.devices.push_back(std::move(device));
    }
  }
  return summary;
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::expected<void, PathCheckError> write_driver_backup_csv(const std::vector<InfSummary>& summaries,
                                                            const fs::path& backup_folder, const fs::path& csv_path) {
  if (summaries.empty()) return {};
  std::string out =
      "INF File,Device Class,Provider,Driver Version,Driver Date,Device Count,Folder Name,Device Names,Hardware IDs\n";
  for (const InfSummary& s : summaries) {
    std::string provider = s.provider.value_or("Unknown");
    if (s.provider && provider.size() >= 2 && provider.front() == '%' && provider.back() == '%' && !s.devices.empty() &&
        s.devices.front().provider)
      provider = *s.devices.front().provider;
    out += csv_field(s.file_name) + ',' + csv_field(s.class_name.value_or("Unknown")) + ',' + csv_field(provider) +
           ',' + csv_field(s.driver_version.value_or("Unknown")) + ',' + csv_field(s.driver_date.value_or("Unknown")) +
           ',' + std::to_string(s.devices.size()) + ',' + csv_field(relative_folder(s.path, backup_folder)) + ',' +
           csv_field(joined(s.devices, &InfDevice::device_name)) + ',' +
           csv_field(joined(s.devices, &InfDevice::hardware_id)) + '\n';
  }
  std::ofstream file(csv_path, std::ios::binary | std::ios::trunc);
  if (!file || !(file << out) || !file.flush())
    return std::unexpected(
        io_error("Failed to write driver backup CSV", std::error_code(errno, std::generic_category())));
  return {};
}

std::expected<void, PathCheckError> build_driver_backup_index(const fs::path& backup_folder, const fs::path& csv_path) {
  auto files = collect_inf_files(backup_folder);
  if (!files) return std::unexpected(files.error());
  std::vector<InfSummary> summaries;
  for (const fs::path& file : *files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;  // an unreadable INF is left out of the index
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) continue;
    summaries.push_back(read_inf_summary(file, bytes));
  }
  return write_driver_backup_csv(summaries, backup_folder, csv_path);
}

}  // namespace mykestrix::drivers
