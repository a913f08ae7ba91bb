// Registry value bytes: the builders and readers of the typed values, and the names of roots
// and types.
#include <array>
#include <cctype>

#include "platform/common/registry_text.h"
#include "platform/registry.h"
#include "platform/unicode.h"

namespace mykestrix::platform {
namespace {

constexpr std::array<std::pair<RegType, std::string_view>, 7> type_names{{
    {RegType::Sz, "REG_SZ"},
    {RegType::ExpandSz, "REG_EXPAND_SZ"},
    {RegType::Binary, "REG_BINARY"},
    {RegType::Dword, "REG_DWORD"},
    {RegType::DwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {RegType::MultiSz, "REG_MULTI_SZ"},
    {RegType::Qword, "REG_QWORD"},
}};

SysError wrong_type() { return SysError{ERROR_UNSUPPORTED_TYPE, "Data of this type is not supported."}; }
SysError short_data() { return SysError{ERROR_INVALID_DATA, "The data is invalid."}; }

void append_unit(std::vector<std::uint8_t>& out, std::uint16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

}  // namespace

std::string fold_case(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return folded;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view root_name(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegRoot::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegRoot::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case RegRoot::Users:
      return "HKEY_USERS";
  }
  return "HKEY_LOCAL_MACHINE";
}

std::optional<std::string_view> type_name(RegType type) {
  for (const auto& [known, name] : type_names)
    if (known == type) return name;
  return std::nullopt;
}

std::optional<RegType> type_from_name(std::string_view name) {
  for (const auto& [known, known_name] : type_names)
    if (known_name == name) return known;
  return std::nullopt;
}

namespace {

RegValue string_value(RegType type, std::string_view text) {
  RegValue value{type, {}};
  for (const auto unit : utf8_to_utf16(text)) append_unit(value.data, unit);
  append_unit(value.data, 0);
  return value;
}

}  // namespace

RegValue RegValue::sz(std::string_view text) { return string_value(RegType::Sz, text); }
RegValue RegValue::expand_sz(std::string_view text) { return string_value(RegType::ExpandSz, text); }

RegValue RegValue::multi_sz(const std::vector<std::string>& texts) {
  RegValue value{RegType::MultiSz, {}};
  for (const auto& text : texts) {
    for (const auto unit : utf8_to_utf16(text)) append_unit(value.data, unit);
    append_unit(value.data, 0);
  }
  append_unit(value.data, 0);
  return value;
}

RegValue RegValue::dword(std::uint32_t number) {
  RegValue value{RegType::Dword, {}};
  for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<std::uint8_t>(number >> shift));
  return value;
}

RegValue RegValue::dword_big_endian(std::uint32_t number) {
  RegValue value{RegType::DwordBigEndian, {}};
  for (int shift = 24; shift >= 0; shift -= 8) value.data.push_back(static_cast<std::uint8_t>(number >> shift));
  return value;
}

RegValue RegValue::qword(std::uint64_t number) {
  RegValue value{RegType::Qword, {}};
  for (int shift = 0; shift < 64; shift += 8) value.data.push_back(static_cast<std::uint8_t>(number >> shift));
  return value;
}

RegValue RegValue::binary(std::vector<std::uint8_t> bytes) { return RegValue{RegType::Binary, std::move(bytes)}; }

std::expected<std::string, SysError> RegValue::as_string() const {
  if (type != RegType::Sz && type != RegType::ExpandSz) return std::unexpected(wrong_type());
  auto units = utf16_units(data);
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] == 0) {
      units.resize(i);
      break;
    }
  }
  return utf16_to_utf8(units, nullptr);
}

std::expected<std::uint32_t, SysError> RegValue::as_dword() const {
  if (type != RegType::Dword && type != RegType::DwordBigEndian) return std::unexpected(wrong_type());
  if (data.size() < 4) return std::unexpected(short_data());
  std::uint32_t number = 0;
  for (int i = 0; i < 4; ++i) {
    const int index = type == RegType::Dword ? 3 - i : i;
    number = (number << 8) | data[static_cast<std::size_t>(index)];
  }
  return number;
}

std::expected<std::uint64_t, SysError> RegValue::as_qword() const {
  if (type != RegType::Qword) return std::unexpected(wrong_type());
  if (data.size() < 8) return std::unexpected(short_data());
  std::uint64_t number = 0;
  for (int i = 7; i >= 0; --i) number = (number << 8) | data[static_cast<std::size_t>(i)];
  return number;
}

std::expected<std::vector<std::string>, SysError> RegValue::as_multi_sz() const {
  if (type != RegType::MultiSz) return std::unexpected(wrong_type());
  std::vector<std::string> texts;
  std::vector<std::uint16_t> current;
  for (const auto unit : utf16_units(data)) {
    if (unit != 0) {
      current.push_back(unit);
      continue;
    }
    if (current.empty()) break;  // the empty string ends the list
    texts.push_back(utf16_to_utf8(current, nullptr));
    current.clear();
  }
  if (!current.empty()) texts.push_back(utf16_to_utf8(current, nullptr));  // missing terminator
  return texts;
}

std::expected<RegKeyPath, SysError> parse_key_path(std::string_view text) {
  struct RootSpelling {
    std::string_view name;
    RegRoot root;
  };
  static constexpr RootSpelling spellings[] = {
      {"HKEY_LOCAL_MACHINE", RegRoot::LocalMachine},
      {"HKLM", RegRoot::LocalMachine},
      {"HKEY_CURRENT_USER", RegRoot::CurrentUser},
      {"HKCU", RegRoot::CurrentUser},
      {"HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
      {"HKCR", RegRoot::ClassesRoot},
      {"HKEY_USERS", RegRoot::Users},
      {"HKU", RegRoot::Users},
  };
  const auto cut = text.find('\\');
  const auto head = text.substr(0, cut);
  for (const auto& spelling : spellings) {
    if (!same_name(head, spelling.name)) continue;
    RegKeyPath path{spelling.root, {}};
    if (cut != std::string_view::npos) path.subkey = normalise_subkey(text.substr(cut + 1));
    return path;
  }
  return std::unexpected(SysError{ERROR_INVALID_PARAMETER, "not a registry key path: " + std::string(text)});
}

std::string normalise_subkey(std::string_view subkey) {
  std::string joined;
  for (const auto& part : split_subkey(subkey)) {
    if (!joined.empty()) joined += '\\';
    joined += part;
  }
  return joined;
}

std::vector<std::string> split_subkey(std::string_view subkey) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= subkey.size()) {
    auto end = subkey.find('\\', start);
    if (end == std::string_view::npos) end = subkey.size();
    if (end > start) parts.emplace_back(subkey.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace mykestrix::platform
