// The machine profile: the default one made on first use under the user's data folder,
// the profile named by MYKESTRIX_MACHINE, and its switches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/machine.h"
#include "platform/paths.h"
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

}  // namespace
}  // namespace mykestrix::platform
