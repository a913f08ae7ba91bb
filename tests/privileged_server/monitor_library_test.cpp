// Finding the monitor runtime folder and loading the library from it, with the real builds of
// the stand-in.
#include <gtest/gtest.h>

#include <fstream>

#include "hardware/monitor/monitor_library.h"
#include "hardware/monitor/runtime_folder.h"
#include "hwmon_variants.h"
#include "platform/environment.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::hardware::monitor {
namespace {

namespace fs = std::filesystem;

void put_wrapper(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / kWrapperFileName) << "x";
}

TEST(RuntimeFolder, RulesInOrder) {
  test::TempDir dir("mk-hwmon-folder");
  const fs::path base = dir.path() / "app";
  const fs::path exe = base / "mykestrix-service.exe";
  fs::create_directories(base);
  const fs::path v1 = base / "hwmon" / "v1";
  const fs::path custom = base / "hwmon" / "custom";
  const fs::path elsewhere = dir.path() / "elsewhere";
  put_wrapper(custom);
  put_wrapper(elsewhere);
  const fs::path relative = fs::path("resources") / "hwmon" / "v1";

  struct Case {
    const char* name;
    RuntimeFolderInputs inputs;
    fs::path expected;
  };
  std::vector<Case> cases = {
      {"nothing anywhere", {std::nullopt, std::nullopt, std::nullopt, exe}, relative},
      {"unknown executable", {std::nullopt, std::nullopt, std::nullopt, fs::path()}, relative},
      {"configured wins over the variable", {dir.path() / "cfg", "/env", std::nullopt, exe}, dir.path() / "cfg"},
      {"variable taken unchecked", {std::nullopt, "/no/such", std::nullopt, exe}, "/no/such"},
      {"relative resource name", {std::nullopt, std::nullopt, "custom", exe}, custom},
      {"absolute resource folder", {std::nullopt, std::nullopt, elsewhere.string(), exe}, elsewhere},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_runtime_folder(c.inputs), c.expected) << c.name;

  // The default v1 beside the executable, then the executable's own folder.
  RuntimeFolderInputs plain{std::nullopt, std::nullopt, std::nullopt, exe};
  put_wrapper(base);
  EXPECT_EQ(resolve_runtime_folder(plain), base);
  put_wrapper(v1);
  EXPECT_EQ(resolve_runtime_folder(plain), v1);
  // A folder of the wrapper's name does not count.
  fs::remove(v1 / kWrapperFileName);
  fs::create_directories(v1 / kWrapperFileName);
  EXPECT_EQ(resolve_runtime_folder(plain), base);
}

TEST(RuntimeFolder, RecordedOnceAndOnlyTheSameAgain) {
  test::TempDir dir("mk-hwmon-configured");
  ASSERT_TRUE(configure_hwmon_dir(dir.path() / "a"));
  EXPECT_TRUE(configure_hwmon_dir(dir.path() / "a"));
  auto other = configure_hwmon_dir(dir.path() / "b");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error(), "hardware monitor runtime already configured: " + (dir.path() / "a").string());
  EXPECT_EQ(current_runtime_folder_inputs().configured, dir.path() / "a");
}

TEST(MonitorLibrary, LoadsEveryEntryPointAndSetsTheVariable) {
  auto library = load_monitor_wrapper_from(test::kHwmonLibraryDir);
  ASSERT_TRUE(library.has_value()) << library.error();
  EXPECT_NE(library->get_key_status, nullptr);
  EXPECT_NE(library->destroy_hardware_monitor, nullptr);
  EXPECT_TRUE(library->missing_optional.empty());
  EXPECT_EQ(platform::get_env("MYKESTRIX_HWMON_DIR"), std::string(test::kHwmonLibraryDir));
}

TEST(MonitorLibrary, OptionalAndRequiredEntryPoints) {
  auto without_keys = load_monitor_wrapper_from(test::kHwmonNoKeyStatusDir);
  ASSERT_TRUE(without_keys.has_value()) << without_keys.error();
  EXPECT_EQ(without_keys->get_key_status, nullptr);
  EXPECT_EQ(without_keys->missing_optional, std::vector<std::string>{"GetKeyStatus"});

  auto without_report = load_monitor_wrapper_from(test::kHwmonNoReportDir);
  ASSERT_FALSE(without_report.has_value());
  EXPECT_EQ(without_report.error(), "missing hardware monitor export: GetReport");
}

TEST(MonitorLibrary, RefusesFoldersItCannotTrust) {
  test::TempDir dir("mk-hwmon-trust");
  const fs::path shared = dir.path() / "shared";
  fs::create_directories(shared);
  fs::copy_file(test::kHwmonLibraryFile, shared / kWrapperFileName);
  const std::string prefix = "failed to load hardware monitor wrapper " + (shared / kWrapperFileName).string() + ": ";

  fs::permissions(shared, fs::perms::all);  // anyone may write here
  auto writable_folder = load_monitor_wrapper_from(shared);
  ASSERT_FALSE(writable_folder.has_value());
  EXPECT_EQ(writable_folder.error(), prefix + "the runtime folder can be changed by other users");

  fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  fs::permissions(shared / kWrapperFileName, fs::perms::owner_all | fs::perms::others_write);
  auto writable_file = load_monitor_wrapper_from(shared);
  ASSERT_FALSE(writable_file.has_value());
  EXPECT_EQ(writable_file.error(), prefix + "the wrapper file can be changed by other users");

  fs::permissions(shared / kWrapperFileName, fs::perms::owner_all);
  EXPECT_TRUE(load_monitor_wrapper_from(shared).has_value());

  auto relative = load_monitor_wrapper_from(fs::path("resources") / "hwmon" / "v1");
  ASSERT_FALSE(relative.has_value());
  EXPECT_EQ(relative.error(), "failed to load hardware monitor wrapper " +
                                  (fs::path("resources") / "hwmon" / "v1" / kWrapperFileName).string() +
                                  ": the runtime folder is relative, so it depends on the current folder");
}

TEST(MonitorLibrary, AMissingWrapperNamesItsPathAndTheSystemCode) {
  test::TempDir dir("mk-hwmon-missing");
  auto missing = load_monitor_wrapper_from(dir.path());
  ASSERT_FALSE(missing.has_value());
  const std::string prefix =
      "failed to load hardware monitor wrapper " + (dir.path() / kWrapperFileName).string() + ": ";
  EXPECT_EQ(missing.error().rfind(prefix, 0), 0u) << missing.error();
  EXPECT_EQ(missing.error().substr(missing.error().size() - 12), "(0x8007007E)") << missing.error();
}

}  // namespace
}  // namespace mykestrix::hardware::monitor
