// The machine profile folder: where it is, its switches, and the default one made on first use.
#include "platform/machine.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "platform/linux/sys_error_linux.h"
#include "platform/process.h"

#ifndef MYKESTRIX_DEFAULT_MACHINE_DIR
#error "MYKESTRIX_DEFAULT_MACHINE_DIR must name the shipped machine profile"
#endif
#ifndef MYKESTRIX_MACHINE_SAMPLES_DIR
#error "MYKESTRIX_MACHINE_SAMPLES_DIR must name the shipped sample profiles"
#endif

namespace fs = std::filesystem;

namespace mykestrix::platform {

namespace {

constexpr const char* SETTINGS_FILE = "machine.json";
// Files of the shipped folder that are not part of a profile: placeholders that keep empty
// folders in version control, and the build rule that copies the folder into the product.
bool is_profile_file(const fs::path& file) {
  const fs::path name = file.filename();
  return name != ".keep" && name != "CMakeLists.txt";
}

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

fs::path user_data_dir() {
  std::string xdg = env_or_empty("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.front() == '/') return fs::path(xdg);
  std::string home = env_or_empty("HOME");
  if (home.empty()) {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  return fs::path(home) / ".local" / "share";
}

fs::path default_machine_dir() { return user_data_dir() / "mykestrix" / "machine"; }

// A sample's name is one plain word ("laptop"), so it can never be read as a path.
bool is_sample_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::string linux_user_name() {
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  std::string user = env_or_empty("USER");
  return user.empty() ? std::string("user") : user;
}

std::optional<nlohmann::json> read_settings(const fs::path& root) {
  std::ifstream in(root / SETTINGS_FILE);
  if (!in) return std::nullopt;
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  return doc;
}

SysError from_error_code(const std::error_code& ec, const fs::path& where) {
  SysError err = sys_error_from_errno(ec.value());
  err.message += " (" + where.string() + ")";
  return err;
}

// Copies the shipped tree without overwriting anything the profile already has. The
// settings file is left out: it is copied last, as the mark of a finished profile.
std::expected<void, SysError> copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return std::unexpected(from_error_code(ec, to));
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(from);
    const fs::path dest = to / rel;
    if (it->is_directory(ec)) {
      fs::create_directories(dest, ec);
    } else if (is_profile_file(it->path()) && rel != SETTINGS_FILE && !fs::exists(dest)) {
      fs::copy_file(it->path(), dest, fs::copy_options::skip_existing, ec);
    }
    if (ec) return std::unexpected(from_error_code(ec, dest));
  }
  if (ec) return std::unexpected(from_error_code(ec, from));
  return {};
}

std::mutex default_machine_mutex;

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

// The laptop's files that changed in the sample after default profiles stopped copying them:
// an old copy holds these bytes, not the sample's. Size and FNV-1a only recognise a file we
// shipped; nothing here guards against a forged file, which would simply stay.
struct EarlierCopy {
  std::string_view relative;
  std::uintmax_t size;
  std::uint64_t fnv1a;
};
constexpr EarlierCopy EARLIER_LAPTOP_COPIES[] = {
    {"battery.json", 585, 0x9317c7d03c20071f},
    {"displays.json", 234, 0x4fd8ef0e48fa9452},
    {"wmi/ROOT/CIMV2/Win32_PnPEntity.json", 7622, 0xb6160138d085ca5f},
    {"wmi/ROOT/CIMV2/Win32_PnPSignedDriver.json", 5798, 0x9e62e87977d0741f},
};

std::uint64_t fnv1a_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
    hash = (hash ^ static_cast<unsigned char>(*it)) * 0x100000001b3ULL;
  }
  return hash;
}

bool earlier_laptop_copy(const fs::path& rel, const fs::path& copy) {
  const std::string name = rel.generic_string();
  const auto* known = std::ranges::find(EARLIER_LAPTOP_COPIES, std::string_view(name), &EarlierCopy::relative);
  if (known == std::end(EARLIER_LAPTOP_COPIES)) return false;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(copy, ec);
  return !ec && size == known->size && fnv1a_of(copy) == known->fnv1a;
}

// Default profiles made before the profile answered from this machine hold copies of the
// made-up laptop's files (now the "laptop" sample). A copy nobody changed is removed, so this
// machine's own answers show; an edited file is the user's and stays.
void retire_laptop_copies(const fs::path& root) {
  const fs::path laptop = shipped_samples_dir() / "laptop";
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(laptop, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(laptop);
    if (!it->is_regular_file(ec) || !is_profile_file(it->path()) || rel == SETTINGS_FILE) continue;
    // The hardware-monitor report came to the sample later: no old default profile holds a
    // copy of it, and a profile's own monitor settings are never the laptop's.
    if (*rel.begin() == "hwmon") continue;
    const fs::path copy = root / rel;
    std::error_code removed;
    if (same_bytes(it->path(), copy) || earlier_laptop_copy(rel, copy)) fs::remove(copy, removed);
  }
}

}  // namespace

fs::path shipped_machine_dir() {
  std::error_code ec;
  fs::path beside = current_executable().parent_path() / "machine-default";
  if (fs::is_directory(beside, ec)) return beside;
  return fs::path(MYKESTRIX_DEFAULT_MACHINE_DIR);
}

fs::path shipped_samples_dir() {
  std::error_code ec;
  fs::path beside = current_executable().parent_path() / "machine-samples";
  if (fs::is_directory(beside, ec)) return beside;
  return fs::path(MYKESTRIX_MACHINE_SAMPLES_DIR);
}

std::expected<void, SysError> install_default_machine(const fs::path& target, std::string_view user,
                                                      std::string_view sample) {
  const fs::path shipped = shipped_machine_dir();
  const fs::path sample_dir = sample.empty() ? fs::path() : shipped_samples_dir() / std::string(sample);
  std::error_code ec;
  for (const fs::path& source : {shipped, sample_dir}) {
    if (source.empty() || fs::is_directory(source, ec)) continue;
    SysError err = sys_error(ERROR_PATH_NOT_FOUND);
    err.message += " (" + source.string() + ")";
    return std::unexpected(err);
  }
  // Nothing is overwritten, so the sample's files go in first and the default fills the rest.
  if (!sample_dir.empty()) {
    if (auto copied = copy_tree(sample_dir, target); !copied) return copied;
  }
  if (auto copied = copy_tree(shipped, target); !copied) return copied;

  // The profile's settings: those it has, else the shipped ones with the sample's added; a
  // given user name is kept in them.
  nlohmann::json settings = read_settings(target).value_or(read_settings(shipped).value_or(nlohmann::json::object()));
  if (!sample_dir.empty() && !read_settings(target)) {
    if (auto extra = read_settings(sample_dir)) settings.update(*extra);
  }
  std::string name(user);
  if (!name.empty()) {
    settings["user"] = name;
  } else {
    const auto it = settings.find("user");
    name = (it != settings.end() && it->is_string()) ? it->get<std::string>() : linux_user_name();
  }

  const fs::path home = target / "drives" / "c" / "Users" / name;
  for (const char* sub : {"Documents", "Desktop", "Downloads", "AppData/Roaming", "AppData/Local/Temp"}) {
    fs::create_directories(home / sub, ec);
    if (ec) return std::unexpected(from_error_code(ec, home / sub));
  }
  const fs::path settings_file = target / SETTINGS_FILE;
  if (user.empty() && fs::exists(settings_file, ec)) return {};
  const fs::path partial = target / (std::string(SETTINGS_FILE) + ".partial");
  {
    std::ofstream out(partial, std::ios::trunc);
    out << settings.dump(2) << '\n';
    if (!out) return std::unexpected(from_error_code(std::error_code(EIO, std::generic_category()), partial));
  }
  fs::rename(partial, settings_file, ec);
  if (ec) return std::unexpected(from_error_code(ec, settings_file));
  return {};
}

std::expected<fs::path, SysError> prepare_machine() {
  std::string named = env_or_empty("MYKESTRIX_MACHINE");
  std::error_code ec;
  if (!named.empty()) {
    fs::path root = fs::absolute(fs::path(named), ec);
    // A sample's name picks that shipped profile, made under the user's data folder on first use.
    if (!ec && !fs::is_directory(root, ec) && is_sample_name(named) &&
        fs::is_directory(shipped_samples_dir() / named, ec)) {
      root = user_data_dir() / "mykestrix" / "samples" / named;
      std::lock_guard lock(default_machine_mutex);
      if (fs::exists(root / SETTINGS_FILE, ec)) return root;
      if (auto installed = install_default_machine(root, {}, named); !installed)
        return std::unexpected(installed.error());
      return root;
    }
    if (ec || !fs::is_directory(root, ec)) {
      SysError err = sys_error(ERROR_PATH_NOT_FOUND);
      err.message += " (MYKESTRIX_MACHINE=" + named + ")";
      return std::unexpected(err);
    }
    return root;
  }
  const fs::path root = default_machine_dir();
  std::lock_guard lock(default_machine_mutex);
  // The folder is made by copying, so a finished profile is one with its settings file.
  if (fs::exists(root / SETTINGS_FILE, ec)) {
    static bool retired = false;  // once per process: the profile is looked up on every call
    if (!retired) retire_laptop_copies(root);
    retired = true;
    return root;
  }
  if (auto installed = install_default_machine(root); !installed) return std::unexpected(installed.error());
  return root;
}

fs::path machine_root() {
  auto prepared = prepare_machine();
  if (prepared) return *prepared;
  std::string named = env_or_empty("MYKESTRIX_MACHINE");
  std::error_code ec;
  if (named.empty()) return default_machine_dir();
  if (is_sample_name(named) && !fs::is_directory(fs::path(named), ec))
    return user_data_dir() / "mykestrix" / "samples" / named;
  return fs::absolute(fs::path(named), ec);
}

std::optional<std::string> machine_setting(std::string_view key) {
  auto settings = read_settings(machine_root());
  if (!settings) return std::nullopt;
  auto it = settings->find(std::string(key));
  if (it == settings->end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

std::optional<std::string> machine_service_setting(std::string_view key) {
  std::ifstream in(machine_root() / "services.json");
  if (!in) return std::nullopt;
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find(std::string(key));
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

fs::path machine_system_root() {
  const auto setting = machine_setting("system_root");
  if (!setting || setting->empty()) return fs::path("/");
  const fs::path root(*setting);
  return root.is_absolute() ? root : machine_root() / root;
}

std::string machine_user() {
  auto user = machine_setting("user");
  return (user && !user->empty()) ? *user : linux_user_name();
}

std::string machine_computer_name() {
  if (auto name = machine_setting("computer_name"); name && !name->empty()) return *name;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || !*host) return "DESKTOP";
  std::string name(host);
  for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return name;
}

}  // namespace mykestrix::platform
