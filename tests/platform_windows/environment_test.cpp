// The process environment through the W calls, and what a child process sees of it.
#include <gtest/gtest.h>

#include "platform/environment.h"
#include "tests/platform_windows/child.h"

namespace mykestrix::platform {
namespace {

TEST(WindowsEnvironment, SetReadUnsetWithNamesInAnyCase) {
  const std::string name = "MK_ENV_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  struct Case {
    std::string value;
  };
  for (const Case& c : {Case{"plain"}, Case{"with spaces and %percent%"}, Case{"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
                        Case{std::string(30000, 'v')}}) {
    SCOPED_TRACE(c.value.substr(0, 30));
    set_env(name, c.value);
    EXPECT_TRUE(get_env(name) == c.value);
    EXPECT_TRUE(get_env("mk_env_" + name.substr(7)) == c.value) << "names compare without regard to case";
  }
  unset_env(name);
  EXPECT_EQ(get_env(name), std::nullopt);
  EXPECT_EQ(get_env(""), std::nullopt);
}

TEST(WindowsEnvironment, VariablesWindowsAlwaysDefinesArePresent) {
  for (const char* name : {"SystemRoot", "windir", "USERPROFILE", "TEMP", "ProgramFiles", "SystemDrive"}) {
    SCOPED_TRACE(name);
    const auto value = get_env(name);
    ASSERT_TRUE(value);
    EXPECT_FALSE(value->empty());
  }
}

TEST(WindowsEnvironment, ExpandsKnownNamesAndKeepsUnknownOnes) {
  set_env("MK_EXPAND_A", "alpha");
  unset_env("MK_EXPAND_ABSENT");
  struct Case {
    std::string text, expanded;
  };
  const Case cases[] = {
      {"", ""},
      {"%MK_EXPAND_A%", "alpha"},
      {"x\\%mk_expand_a%\\y", "x\\alpha\\y"},
      {"%MK_EXPAND_ABSENT%\\z", "%MK_EXPAND_ABSENT%\\z"},
      {"100% sure", "100% sure"},
      {"%SystemRoot%", *get_env("SystemRoot")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(expand_env_strings(c.text), c.expanded);
  }
  unset_env("MK_EXPAND_A");
}

TEST(WindowsEnvironment, ChildProcessInheritsWhatWasSet) {
  set_env("MK_ENV_CHILD", "from-the-parent");
  const auto result = test::run_child(L"cmd.exe /c echo [%MK_ENV_CHILD%]");
  EXPECT_EQ(result.exit_code, 0u);
  EXPECT_NE(result.output.find("[from-the-parent]"), std::string::npos) << result.output;
  unset_env("MK_ENV_CHILD");
}

}  // namespace
}  // namespace mykestrix::platform
