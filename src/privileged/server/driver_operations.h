#pragma once
// Adding and installing drivers for the application: a folder of INF files or one INF file
// through pnputil, and a driver package (a ZIP file) unpacked and installed from what it
// holds: its INF files, or else its setup program, silently when the program's file shows
// a known set of silent switches, otherwise interactively when the caller allows it.
#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mykestrix::privileged {

using DriverResult = std::expected<std::string, std::string>;

// The silent-switch sets, tried in this order; each flag is both searched for in the setup
// program's file and passed to it as one argument.
inline const std::array<std::vector<std::string>, 5> SILENT_FLAG_SETS = {{
    {"/s", "/v\"/qn REBOOT=ReallySuppress\""},
    {"/verysilent", "/norestart", "/suppressmsgboxes"},
    {"/s", "/norestart"},
    {"/quiet", "/norestart"},
    {"-s", "-norestart"},
}};

namespace plan {
struct InfFolder {};
struct SilentInstaller {
  std::string path;
};
struct InteractiveInstaller {
  std::string path;
};
struct NothingFound {};
}  // namespace plan
using DriverInstallPlan =
    std::variant<plan::InfFolder, plan::SilentInstaller, plan::InteractiveInstaller, plan::NothingFound>;

// pnputil /add-driver "{folder}\*.inf" /subdirs /install.
DriverResult install_driver_folder(std::string_view folder);
// pnputil /add-driver {inf} /install; "Driver installed successfully.\n{output}".
DriverResult install_driver_inf(std::string_view inf_path);
// The path when it is a plain file with the three-letter extension (case ignored).
DriverResult require_file_with_extension(std::string_view path, std::string_view extension);
// The first set of SILENT_FLAG_SETS whose every flag the file holds as plain text.
std::optional<std::span<const std::string>> detect_silent_flags(std::string_view installer);
// What an unpacked package holds, searched down to depth 6 in listing order.
DriverInstallPlan find_driver_installable(std::string_view folder);
DriverResult run_silent_installer(std::string_view installer);
DriverResult launch_interactive_installer(std::string_view installer);

// The package is copied into a fresh folder of the helper's own extraction root (writable by
// no other user, never a link) before it is opened, and only that copy is unpacked, so files
// swapped in the caller's folder meanwhile change nothing that runs. The copy
// ("{folder}.zip") is removed when the extraction ends, whatever its outcome; the folder stays.
DriverResult extract_driver_zip(std::string_view zip_path);
DriverResult install_driver_package(std::string_view package_path, bool allow_interactive);

}  // namespace mykestrix::privileged
