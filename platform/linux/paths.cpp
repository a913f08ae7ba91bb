// Windows path text <-> paths inside the machine profile, and the known folders.
#include "platform/paths.h"

#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "platform/common/text_util.h"
#include "platform/machine.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {

namespace {

using detail::ascii_lower;
using detail::iequals;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::vector<std::string> split_components(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  auto flush = [&] {
    if (current.empty() || current == ".") {
    } else if (current == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(current);
    }
    current.clear();
  };
  for (char c : text) {
    if (c == '\\' || c == '/') {
      flush();
    } else {
      current += c;
    }
  }
  flush();
  return parts;
}

// Appends the components, each matched case-insensitively against what exists in the folder
// so far; once one is missing the rest are kept as written.
fs::path resolve_under(fs::path base, const std::vector<std::string>& parts) {
  bool exists = true;
  for (const std::string& part : parts) {
    std::error_code ec;
    if (exists && !fs::exists(fs::symlink_status(base / part, ec))) {
      std::string found;
      if (fs::is_directory(base, ec)) {
        for (auto it = fs::directory_iterator(base, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
          const std::string name = it->path().filename().string();
          if (iequals(name, part)) {
            found = name;
            break;
          }
        }
      }
      if (found.empty()) {
        exists = false;
        base /= part;
      } else {
        base /= found;
      }
      continue;
    }
    base /= part;
  }
  return base;
}

std::string user_home() { return "C:\\Users\\" + machine_user(); }

}  // namespace

fs::path to_native(std::string_view text) {
  if (text.empty()) return {};
  if (text.front() == '/') return fs::path(std::string(text));

  std::string norm(text);
  for (char& c : norm) c = (c == '/') ? '\\' : c;
  std::string_view rest = norm;
  bool unc = false;
  if (rest.starts_with("\\\\?\\") || rest.starts_with("\\\\.\\")) {
    rest.remove_prefix(4);
    if (rest.size() >= 4 && iequals(rest.substr(0, 4), "UNC\\")) {
      rest.remove_prefix(4);
      unc = true;
    }
  } else if (rest.starts_with("\\\\")) {
    rest.remove_prefix(2);
    unc = true;
  }

  const fs::path root = machine_root();
  if (unc) return resolve_under(root / "unc", split_components(rest));
  if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':') {
    const std::string drive(1, ascii_lower(rest[0]));
    return resolve_under(root / "drives" / drive, split_components(rest.substr(2)));
  }
  if (!rest.empty() && rest.front() == '\\') return resolve_under(root / "drives" / "c", split_components(rest));

  std::string relative(rest);
  for (char& c : relative) c = (c == '\\') ? '/' : c;
  return fs::path(relative);
}

std::optional<std::string> to_windows(const fs::path& native) {
  std::error_code ec;
  const fs::path path = fs::absolute(native, ec).lexically_normal();
  if (ec) return std::nullopt;
  const fs::path root = fs::absolute(machine_root(), ec).lexically_normal();
  if (ec) return std::nullopt;

  auto under = [&](const fs::path& base) -> std::optional<std::vector<std::string>> {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
      if (b->empty()) continue;  // a trailing separator of the base
      if (p == path.end() || *p != *b) return std::nullopt;
    }
    std::vector<std::string> parts;
    for (; p != path.end(); ++p) {
      if (!p->empty()) parts.push_back(p->string());
    }
    return parts;
  };

  if (auto parts = under(root / "drives"); parts && !parts->empty()) {
    const std::string& drive = parts->front();
    if (drive.size() != 1 || !is_letter(drive[0])) return std::nullopt;
    std::string out(1, static_cast<char>(drive[0] >= 'a' ? drive[0] - 'a' + 'A' : drive[0]));
    out += ":\\";
    for (std::size_t i = 1; i < parts->size(); ++i) {
      if (i > 1) out += '\\';
      out += (*parts)[i];
    }
    return out;
  }
  if (auto parts = under(root / "unc"); parts && parts->size() >= 2) {
    std::string out = "\\";
    for (const std::string& part : *parts) out += "\\" + part;
    return out;
  }
  return std::nullopt;
}

std::string known_folder(KnownFolder folder) {
  const std::string app(APP_IDENTIFIER);
  switch (folder) {
    case KnownFolder::Profile:
      return user_home();
    case KnownFolder::Documents:
      return user_home() + "\\Documents";
    case KnownFolder::RoamingAppData:
      return user_home() + "\\AppData\\Roaming";
    case KnownFolder::LocalAppData:
      return user_home() + "\\AppData\\Local";
    case KnownFolder::Temp:
      return user_home() + "\\AppData\\Local\\Temp";
    case KnownFolder::AppData:
      return user_home() + "\\AppData\\Roaming\\" + app;
    case KnownFolder::AppLocalData:
      return user_home() + "\\AppData\\Local\\" + app;
    case KnownFolder::AppLog:
      return user_home() + "\\AppData\\Local\\" + app + "\\logs";
    case KnownFolder::ProgramFiles:
      return "C:\\Program Files";
    case KnownFolder::ProgramFilesX86:
      return "C:\\Program Files (x86)";
    case KnownFolder::ProgramData:
      return "C:\\ProgramData";
    case KnownFolder::Windows:
      return "C:\\Windows";
    case KnownFolder::System32:
      return "C:\\Windows\\System32";
  }
  return {};
}

namespace {

std::string_view folder_name(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Profile:
      return "Profile";
    case KnownFolder::Documents:
      return "Documents";
    case KnownFolder::RoamingAppData:
      return "RoamingAppData";
    case KnownFolder::LocalAppData:
      return "LocalAppData";
    case KnownFolder::Temp:
      return "Temp";
    case KnownFolder::AppData:
      return "AppData";
    case KnownFolder::AppLocalData:
      return "AppLocalData";
    case KnownFolder::AppLog:
      return "AppLog";
    case KnownFolder::ProgramFiles:
      return "ProgramFiles";
    case KnownFolder::ProgramFilesX86:
      return "ProgramFilesX86";
    case KnownFolder::ProgramData:
      return "ProgramData";
    case KnownFolder::Windows:
      return "Windows";
    case KnownFolder::System32:
      return "System32";
  }
  return {};
}

}  // namespace

std::expected<std::string, std::int32_t> lookup_known_folder(KnownFolder folder) {
  if (const auto text = machine_setting("known_folders")) {
    const nlohmann::json folders = nlohmann::json::parse(*text, nullptr, false);
    if (folders.is_object()) {
      const auto it = folders.find(std::string(folder_name(folder)));
      if (it != folders.end() && it->is_null()) return std::unexpected(KNOWN_FOLDER_NOT_FOUND);
    }
  }
  return known_folder(folder);
}

}  // namespace mykestrix::platform
