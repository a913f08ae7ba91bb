#include "downloads/file_name.h"

#include <array>

namespace mykestrix::downloads {
namespace {

AppError refuse(std::string reason) { return AppError::invalid_input("fileName", std::move(reason)); }

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool is_device_name(std::string_view name) {
  const std::string stem = upper_ascii(name.substr(0, name.find('.')));
  static constexpr std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
  for (auto device : plain)
    if (stem == device) return true;
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9')
    return true;
  return false;
}

}  // namespace

AppResult<std::string> download_file_name(std::string_view file_name) {
  std::string_view name = file_name;
  if (const auto cut = name.find_last_of("\\/"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
  if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    name.remove_prefix(2);
  if (name.empty() || name == "." || name == "..") return std::unexpected(refuse("File name must name a file"));
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
      return std::unexpected(refuse("File name contains a character Windows does not allow in file names"));
  }
  if (name.back() == '.' || name.back() == ' ')
    return std::unexpected(refuse("File name must not end with a dot or a blank"));
  if (is_device_name(name)) return std::unexpected(refuse("File name is a reserved Windows device name"));
  return std::string(name);
}

}  // namespace mykestrix::downloads
