// The machine profile: the default one made on first use under the user's data folder,
// the profile named by MYKESTRIX_MACHINE, and its switches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/machine.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {
namespace {

// Puts an environment variable back as it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Machine, DefaultProfileIsMadeOnFirstUseUnderTheUserDataFolder) {
  test::TempDir data("mk-xdg");
  ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
  ScopedEnv machine("MYKESTRIX_MACHINE", nullptr);

  const fs::path expected = data.path() / "mykestrix" / "machine";
  ASSERT_FALSE(fs::exists(expected));
  auto prepared = prepare_machine();
  ASSERT_TRUE(prepared) << prepared.error().display();
  EXPECT_EQ(*prepared, expected);
  EXPECT_EQ(machine_root(), expected);
  EXPECT_TRUE(fs::is_regular_file(expected / "machine.json"));
  EXPECT_TRUE(fs::is_directory(expected / "drives/c/Windows/System32"));
  EXPECT_TRUE(fs::is_directory(to_native(known_folder(KnownFolder::Documents))));
  EXPECT_TRUE(fs::is_directory(to_native(known_folder(KnownFolder::Temp))));
  EXPECT_FALSE(fs::exists(expected / "drives/c/Windows/System32/.keep"));
  EXPECT_FALSE(fs::exists(expected / "CMakeLists.txt"));

  // A second start keeps what the first one (or the user) changed.
  std::ofstream(expected / "machine.json") << R"({"elevation": "denied"})";
  ASSERT_TRUE(prepare_machine());
  EXPECT_EQ(machine_setting("elevation"), "denied");
}

TEST(Machine, NamedProfileMustExist) {
  test::TempDir dir("mk-missing");
  ScopedEnv machine("MYKESTRIX_MACHINE", (dir.path() / "nope").c_str());
  auto prepared = prepare_machine();
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().code, ERROR_PATH_NOT_FOUND);
  EXPECT_NE(prepared.error().message.find("nope"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "nope"));  // a named profile is never made up
}

TEST(Machine, SettingsAreReadOnEveryCall) {
  test::TestMachine machine("dora");
  EXPECT_EQ(machine_user(), "dora");
  EXPECT_EQ(machine_setting("elevation"), "granted");
  machine.set_setting("elevation", "denied");
  EXPECT_EQ(machine_setting("elevation"), "denied");
  machine.set_setting("retries", 3);
  EXPECT_EQ(machine_setting("retries"), "3");
  EXPECT_EQ(machine_setting("absent"), std::nullopt);

  std::ofstream(machine.root() / "machine.json") << "{ not json";
  EXPECT_EQ(machine_setting("elevation"), std::nullopt);
  EXPECT_FALSE(machine_user().empty());  // falls back to the Linux user name
}

TEST(Machine, TestMachinesDoNotShareState) {
  fs::path first_root;
  {
    test::TestMachine first("erin");
    first_root = first.root();
    first.set_setting("elevation", "denied");
    test::TestMachine second("frank");
    EXPECT_EQ(machine_root(), second.root());
    EXPECT_EQ(machine_setting("elevation"), "granted");
    EXPECT_EQ(known_folder(KnownFolder::Profile), "C:\\Users\\frank");
  }
  EXPECT_FALSE(fs::exists(first_root));
}

// An installed product carries the default profile beside its programs and needs no
// source tree: a program started from such a folder makes its first profile from there.
TEST(Machine, InstalledProgramMakesTheDefaultProfileFromTheCopyBesideIt) {
  test::TempDir dir("mk-product");
  const fs::path product = dir.path() / "product";
  fs::create_directories(product);
  fs::copy(shipped_machine_dir(), product / "machine-default", fs::copy_options::recursive);
  std::ofstream(product / "machine-default" / "marker.txt") << "from the product";
  fs::copy_file(MYKESTRIX_PROBE, product / "probe");
  fs::permissions(product / "probe", fs::perms::owner_all, fs::perm_options::add);

  ProcessOptions options;
  options.program = (product / "probe").string();
  options.env_remove = {"MYKESTRIX_MACHINE"};
  options.env_set = {{"XDG_DATA_HOME", (dir.path() / "data").string()}};
  auto run = run_process(options);
  ASSERT_TRUE(run) << run.error().display();
  ASSERT_EQ(run->exit_code, 0u) << run->stdout_text << run->stderr_text;
  const auto reported = nlohmann::json::parse(run->stdout_text);
  EXPECT_EQ(reported["shipped"], (product / "machine-default").string());
  const fs::path root = dir.path() / "data" / "mykestrix" / "machine";
  EXPECT_EQ(reported["root"], root.string());
  EXPECT_TRUE(fs::is_regular_file(root / "marker.txt"));
  EXPECT_TRUE(fs::is_directory(root / "drives" / "c" / "Users" / reported["user"].get<std::string>() / "Documents"));
}

}  // namespace
}  // namespace mykestrix::platform
