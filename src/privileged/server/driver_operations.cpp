#include "privileged/server/driver_operations.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/environment.h"
#include "platform/file_security.h"
#include "platform/file_tree.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "privileged/client/token.h"
#include "privileged/server/driver_zip.h"
#include "privileged/server/hidden_command.h"

namespace mykestrix::privileged {

namespace fs = std::filesystem;

namespace {

// Deepest level the package search looks at: the folder is 0, its entries 1.
constexpr int SEARCH_DEPTH = 6;

std::string os_text(const std::error_code& error) {
  return fmt::format("{} (os error {})", error.message(), error.value());
}

// A path of this machine is joined as one; Windows path text with one backslash.
std::string join_text(std::string_view base, std::string_view child) {
  if (!base.empty() && base.front() == '/') {
    std::string native(child);
    for (char& c : native) {
      if (c == '\\') c = '/';
    }
    return (fs::path(std::string(base)) / native).string();
  }
  return platform::windows_path_join(base, child);
}

bool is_directory(std::string_view path) {
  std::error_code ec;
  return fs::is_directory(platform::to_native(path), ec);
}

bool is_plain_file(std::string_view path) {
  std::error_code ec;
  return fs::is_regular_file(platform::to_native(path), ec);
}

std::string_view last_component(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The part after the last "."; none for ".", ".." and names whose only "." comes first.
std::optional<std::string_view> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  if (name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The folder the helper unpacks packages in, below the temporary folder it was given.
std::string extraction_root_text() {
  std::optional<std::string> temp = platform::get_env("TMP");
  if (!temp || temp->empty()) temp = platform::get_env("TEMP");
  if (!temp || temp->empty()) temp = platform::known_folder(platform::KnownFolder::Temp);
  return join_text(join_text(*temp, "MyKestrix"), "driver-extract");
}

// Makes the root (refusing one that is a link or that another user can write to: the helper
// is elevated, and such a root would let that user point its writes anywhere) and a fresh
// private folder in it.
std::expected<std::string, std::string> make_extraction_folder() {
  const std::string root_text = extraction_root_text();
  const fs::path root = platform::to_native(root_text);
  const auto failed = [](const std::string& why) {
    return std::unexpected("failed to create extraction directory: " + why);
  };
  std::error_code ec;
  fs::create_directories(root.parent_path(), ec);
  if (ec) return failed(os_text(ec));
  if (auto made = platform::create_private_folder(root); !made && made.error().code != platform::ERROR_ALREADY_EXISTS)
    return failed(made.error().display());
  const auto status = fs::symlink_status(root, ec);
  if (ec) return failed(os_text(ec));
  const auto shared = platform::writable_by_other_users(root);
  if (!fs::is_directory(status) || !shared || *shared)
    return failed(platform::sys_error(platform::ERROR_ACCESS_DENIED).display());
  const std::string folder_text = join_text(root_text, random_uuid_v4());
  if (auto made = platform::create_private_folder(platform::to_native(folder_text)); !made)
    return failed(made.error().display());
  return folder_text;
}

// Copies the package next to its extraction folder, inside the private root: the user can
// change the file in their folder at any time, the copy only the helper.
std::expected<fs::path, std::string> copy_package(std::string_view package_path, const fs::path& folder) {
  std::ifstream in(platform::to_native(package_path), std::ios::binary);
  if (!in) return std::unexpected("failed to open ZIP: " + os_text({errno, std::generic_category()}));
  fs::path copy = folder;
  copy += ".zip";
  std::ofstream out(copy, std::ios::binary | std::ios::trunc);
  if (!out || !(out << in.rdbuf()) || !out.flush())
    return std::unexpected("failed to open ZIP: " + os_text({errno ? errno : EIO, std::generic_category()}));
  return copy;
}

struct SearchState {
  bool inf_found = false;
  std::optional<std::string> installer;
};

void search(const fs::path& folder, const std::string& folder_text, int depth, SearchState& state) {
  auto entries = platform::list_folder(folder, platform::ListingOrder::Ntfs);
  if (!entries) return;
  const int entry_depth = depth + 1;
  for (const platform::FileTreeEntry& entry : *entries) {
    const std::string text = join_text(folder_text, entry.name);
    if (entry.kind == platform::FileKind::Directory) {
      if (entry_depth < SEARCH_DEPTH) search(entry.path, text, entry_depth, state);
      continue;
    }
    if (entry.kind != platform::FileKind::File) continue;
    const auto extension = extension_of(entry.name);
    if (!extension || extension->empty()) continue;
    if (equals_ignoring_ascii_case(*extension, "inf")) {
      state.inf_found = true;
    } else if (equals_ignoring_ascii_case(*extension, "exe") && !state.installer) {
      state.installer = text;
    }
  }
}

}  // namespace

DriverResult require_file_with_extension(std::string_view path, std::string_view extension) {
  if (!is_plain_file(path)) return std::unexpected(fmt::format("file not found: {}", path));
  const auto found = extension_of(last_component(path));
  if (!found || !equals_ignoring_ascii_case(*found, extension))
    return std::unexpected(fmt::format("expected .{} file: {}", extension, path));
  return std::string(path);
}

DriverResult install_driver_folder(std::string_view folder) {
  if (!is_directory(folder)) return std::unexpected(fmt::format("directory not found: {}", folder));
  return run_hidden_command("pnputil", {"/add-driver", std::string(folder) + "\\*.inf", "/subdirs", "/install"});
}

DriverResult install_driver_inf(std::string_view inf_path) {
  if (auto checked = require_file_with_extension(inf_path, "inf"); !checked) return checked;
  auto output = run_hidden_command("pnputil", {"/add-driver", std::string(inf_path), "/install"});
  if (!output) return output;
  return "Driver installed successfully.\n" + *output;
}

std::optional<std::span<const std::string>> detect_silent_flags(std::string_view installer) {
  std::ifstream in(platform::to_native(installer), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  // The flags are ASCII, and an ASCII byte survives a UTF-8 reading with replacement as it
  // is, so searching the bytes finds exactly what searching that text would.
  for (const auto& set : SILENT_FLAG_SETS) {
    bool all = true;
    for (const std::string& flag : set) all = all && bytes.find(flag) != std::string::npos;
    if (all) return std::span<const std::string>(set);
  }
  return std::nullopt;
}

DriverInstallPlan find_driver_installable(std::string_view folder) {
  SearchState state;
  search(platform::to_native(folder), std::string(folder), 0, state);
  if (state.inf_found) return plan::InfFolder{};
  if (!state.installer) return plan::NothingFound{};
  if (detect_silent_flags(*state.installer)) return plan::SilentInstaller{*state.installer};
  return plan::InteractiveInstaller{*state.installer};
}

DriverResult run_silent_installer(std::string_view installer) {
  const auto flags = detect_silent_flags(installer);
  if (!flags) return std::unexpected(fmt::format("no silent flag recognized in {}", installer));
  auto output = run_hidden_command(installer, std::vector<std::string>(flags->begin(), flags->end()));
  if (!output) return std::unexpected("silent install failed: " + output.error());
  return "Installer ran silently.\n" + *output;
}

DriverResult launch_interactive_installer(std::string_view installer) {
  platform::ProcessOptions options;
  options.program = std::string(installer);
  options.creation_flags = platform::CREATE_NO_WINDOW;
  if (auto started = platform::spawn_detached(options); !started)
    return std::unexpected("failed to launch installer: " + started.error().display());
  return fmt::format(
      "Launched interactive installer: {}\nComplete the wizard, then verify the device in Device Manager.", installer);
}

DriverResult extract_driver_zip(std::string_view zip_path) {
  auto folder_text = make_extraction_folder();
  if (!folder_text) return folder_text;
  const fs::path folder = platform::to_native(*folder_text);
  // The copy is the helper's own and needed only while unpacking: it goes, whatever the
  // outcome (a half-written one too), while the extraction folder stays for the user.
  struct RemoveCopy {
    fs::path file;
    ~RemoveCopy() {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
  } remove_copy{fs::path(folder) += ".zip"};
  auto copy = copy_package(zip_path, folder);
  if (!copy) return std::unexpected(copy.error());
  if (auto unpacked = unpack_zip(*copy, folder); !unpacked) return std::unexpected(unpacked.error());
  return folder_text;
}

DriverResult install_driver_package(std::string_view package_path, bool allow_interactive) {
  if (!is_plain_file(package_path)) return std::unexpected(fmt::format("driver package not found: {}", package_path));
  if (auto checked = require_file_with_extension(package_path, "zip"); !checked) return checked;
  auto folder = extract_driver_zip(package_path);
  if (!folder) return folder;
  const std::string prefix = fmt::format("Extracted to: {}\n\n", *folder);
  const DriverInstallPlan found = find_driver_installable(*folder);
  DriverResult outcome = std::visit(
      [&](const auto& step) -> DriverResult {
        using Step = std::decay_t<decltype(step)>;
        if constexpr (std::is_same_v<Step, plan::InfFolder>) {
          return install_driver_folder(*folder);
        } else if constexpr (std::is_same_v<Step, plan::SilentInstaller>) {
          return run_silent_installer(step.path);
        } else if constexpr (std::is_same_v<Step, plan::InteractiveInstaller>) {
          if (!allow_interactive) return std::unexpected("INTERACTIVE_REQUIRED:" + step.path);
          return launch_interactive_installer(step.path);
        } else {
          return std::unexpected(
              fmt::format("no installable driver found in {}: expected an .inf or an installer .exe", *folder));
        }
      },
      found);
  if (!outcome) return outcome;
  return prefix + *outcome;
}

}  // namespace mykestrix::privileged
