// The environment, with the variables Windows always defines answered from the machine profile.
#include "platform/environment.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/common/text_util.h"
#include "platform/linux/environment_linux.h"
#include "platform/machine.h"
#include "platform/paths.h"

extern char** environ;

namespace mykestrix::platform {

namespace {

using detail::iequals;

// getenv/setenv are not safe against each other; this layer's callers at least take turns.
std::mutex env_mutex;

struct WindowsVariable {
  std::string_view name;
  std::function<std::string()> value;
};

const std::vector<WindowsVariable>& windows_variables() {
  static const std::vector<WindowsVariable> vars = {
      {"USERPROFILE", [] { return known_folder(KnownFolder::Profile); }},
      {"APPDATA", [] { return known_folder(KnownFolder::RoamingAppData); }},
      {"LOCALAPPDATA", [] { return known_folder(KnownFolder::LocalAppData); }},
      {"TEMP", [] { return known_folder(KnownFolder::Temp); }},
      {"TMP", [] { return known_folder(KnownFolder::Temp); }},
      {"SystemRoot", [] { return known_folder(KnownFolder::Windows); }},
      {"windir", [] { return known_folder(KnownFolder::Windows); }},
      {"SystemDrive", [] { return std::string("C:"); }},
      {"ProgramFiles", [] { return known_folder(KnownFolder::ProgramFiles); }},
      {"ProgramW6432", [] { return known_folder(KnownFolder::ProgramFiles); }},
      {"ProgramFiles(x86)", [] { return known_folder(KnownFolder::ProgramFilesX86); }},
      {"ProgramData", [] { return known_folder(KnownFolder::ProgramData); }},
      {"ALLUSERSPROFILE", [] { return known_folder(KnownFolder::ProgramData); }},
      {"PUBLIC", [] { return std::string("C:\\Users\\Public"); }},
      {"USERNAME", [] { return machine_user(); }},
      {"COMPUTERNAME", [] { return machine_computer_name(); }},
      {"HOMEDRIVE", [] { return std::string("C:"); }},
      {"HOMEPATH", [] { return "\\Users\\" + machine_user(); }},
      {"ComSpec", [] { return known_folder(KnownFolder::System32) + "\\cmd.exe"; }},
      {"OS", [] { return std::string("Windows_NT"); }},
  };
  return vars;
}

const WindowsVariable* find_windows_variable(std::string_view name) {
  for (const WindowsVariable& var : windows_variables()) {
    if (iequals(var.name, name)) return &var;
  }
  return nullptr;
}

std::optional<std::string> process_value(std::string_view name, bool any_case) {
  std::lock_guard lock(env_mutex);
  if (const char* v = std::getenv(std::string(name).c_str())) return std::string(v);
  if (!any_case) return std::nullopt;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string_view::npos && iequals(entry.substr(0, eq), name)) return std::string(entry.substr(eq + 1));
  }
  return std::nullopt;
}

// The profile's "environment" object: a text value is the variable's value, null makes it
// absent. Answers nullopt when the profile says nothing of the name.
std::optional<std::optional<std::string>> profile_value(std::string_view name) {
  const std::optional<std::string> text = machine_setting("environment");
  if (!text) return std::nullopt;
  const nlohmann::json object = nlohmann::json::parse(*text, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  for (const auto& [key, value] : object.items()) {
    if (!iequals(key, name)) continue;
    if (value.is_string()) return std::optional<std::string>(value.get<std::string>());
    if (value.is_null()) return std::optional<std::string>();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) return std::nullopt;
  const WindowsVariable* windows = find_windows_variable(name);
  if (auto value = process_value(name, windows != nullptr)) return value;
  if (auto value = profile_value(name)) return *value;
  if (windows) return windows->value();
  return std::nullopt;
}

void set_env(std::string_view name, std::string_view value) {
  if (name.empty() || name.find('=') != std::string_view::npos) return;
  std::lock_guard lock(env_mutex);
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void unset_env(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) return;
  std::lock_guard lock(env_mutex);
  ::unsetenv(std::string(name).c_str());
}

std::vector<std::string> detail::environment_snapshot() {
  std::lock_guard lock(env_mutex);
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  return entries;
}

std::string expand_env_strings(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto open = text.find('%', pos);
    if (open == std::string_view::npos) break;
    const auto close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (auto value = name.empty() ? std::nullopt : get_env(name)) {
      out += *value;
      pos = close + 1;
    } else {
      // Unknown: keep the first percent sign and look for a name from the second one on.
      out += '%';
      pos = open + 1;
      if (name.empty()) {
        out += '%';
        pos = close + 1;
      }
    }
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

}  // namespace mykestrix::platform
