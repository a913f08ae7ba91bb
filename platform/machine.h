#pragma once
// The machine profile: the folder that describes the simulated Windows machine this
// process runs on (its drives, registry hive, tools, switches such as elevation denial).
// `MYKESTRIX_MACHINE` names it (a folder, or the name of a shipped sample profile such as
// "laptop"); without it a default profile under the user's data folder is used, created on
// first use from the profile shipped with the product.
// platform/linux/machine/README.md documents the folder format.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace mykestrix::platform {

// The profile folder in use. When `MYKESTRIX_MACHINE` is unset and the default profile
// does not exist yet, it is created first; if that fails the path is still returned and
// file operations inside it report their own errors (prepare_machine() reports why).
std::filesystem::path machine_root();

// Makes sure the profile in use exists (creating the default one if needed) and answers
// its folder, or why it could not be created. Programs call it once at start-up.
std::expected<std::filesystem::path, SysError> prepare_machine();

// Fills `target` with a fresh copy of the shipped default profile and creates the user's
// folders for `user` (or the profile's user when empty). Existing files are kept. With a
// `sample` name, that shipped sample profile's files come first and its settings are added,
// so the profile describes the sample machine instead of this one.
std::expected<void, SysError> install_default_machine(const std::filesystem::path& target, std::string_view user = {},
                                                      std::string_view sample = {});

// The folder of the shipped default profile: `machine-default/` beside the running
// program when present (an installed product), else the one in the source tree.
std::filesystem::path shipped_machine_dir();

// The folder of the shipped sample profiles (`laptop`, …): `machine-samples/` beside the
// running program when present, else the one in the source tree.
std::filesystem::path shipped_samples_dir();

// A switch of the profile, read from `<profile>/machine.json` on every call (tests switch
// profiles per process). Strings are answered as they stand, other JSON values as their
// JSON text; absent key, missing or unreadable file: nullopt.
std::optional<std::string> machine_setting(std::string_view key);

// A service setting the profile overrides (`<profile>/services.json`, one object of text
// values such as "DRIVER_API_BASE_URL" or "CA_FILE"): read on every call; nullopt when the
// key, the file or a text value is absent. On Windows nothing is overridden.
std::optional<std::string> machine_service_setting(std::string_view key);

// The folder that stands for this machine's `/` when the platform layer answers from the
// machine itself (/proc, /sys and the firmware's DMI tables): the "system_root" setting,
// taken inside the profile when relative, else `/`. Tests point it at a made-up tree.
std::filesystem::path machine_system_root();

// The Windows user name of the profile: the "user" setting, else the Linux user name.
std::string machine_user();

// The computer name: the "computer_name" setting, else the host name in upper case.
std::string machine_computer_name();

}  // namespace mykestrix::platform
