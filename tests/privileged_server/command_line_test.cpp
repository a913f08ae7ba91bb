// The helper's command line: splitting the Windows text and reading the options.
#include <gtest/gtest.h>

#include "privileged/server/command_line.h"

namespace mykestrix::privileged {
namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

TEST(SplitCommandLine, FollowsTheCRuntimeRules) {
  const std::vector<SplitCase> cases = {
      {"", {}},
      {"helper.exe", {}},
      {"\"C:\\Program Files\\x\\helper.exe\" --pipe p", {"--pipe", "p"}},
      {"C:\\a\\\"b c\"\\helper.exe x", {"x"}},  // a quote in the program name only switches quoting
      {"p  a\t\tb   ", {"a", "b"}},
      {"p a\\\\\\\"b", {"a\\\"b"}},  // three backslashes and a quote
      {"p \\\\\"a b\"", {"\\a b"}},  // two backslashes before an opening quote
      {"p \"a b\"", {"a b"}},
      {"p \"\" x", {"", "x"}},         // a quote pair is an empty argument
      {"p x \"", {"x", ""}},           // so is a quote that opens at the very end
      {"p \"a\"\"b\"", {"a\"b"}},      // "" inside quotes is one quote
      {"p a\\b\\\\c", {"a\\b\\\\c"}},  // backslashes without a quote stay
      {"p a\"b c\"d", {"ab cd"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.args) << c.line;
}

struct OptionsCase {
  std::vector<std::string> args;
  ParsedOptions expected;
};

TEST(HelperOptions, ReadsAndRefusesAsDocumented) {
  using V = std::vector<std::string>;
  const std::vector<OptionsCase> cases = {
      {V{"--pipe", "p", "--token", "t"}, HelperOptions{"p", "t", std::nullopt, std::nullopt}},
      {V{"--pipe", "--token", "--token", "t"}, HelperOptions{"--token", "t", std::nullopt, std::nullopt}},
      {V{"--pipe", "a", "--pipe", "b", "--token", "t"}, HelperOptions{"b", "t", std::nullopt, std::nullopt}},
      {V{"--token", "t", "--pipe", "p", "--parent-pid", "+42", "--hwmon-dir", "-d"},
       HelperOptions{"p", "t", 42u, "-d"}},
      {V{"--pipe", "p", "--token", "t", "--parent-pid", "4294967295"},
       HelperOptions{"p", "t", 4294967295u, std::nullopt}},
      {V{"--pipe", "p", "--token", "t", "--parent-pid", "0"}, HelperOptions{"p", "t", 0u, std::nullopt}},
      {V{"--pipe", "p", "--token", "t", "--hwmon-dir", ""}, HelperOptions{"p", "t", std::nullopt, ""}},
      {V{"--help", "-x"}, ShowUsage{}},
      {V{"--pipe", "p", "-h"}, ShowUsage{}},
      {V{"--pipe", "p", "-x", "--help"}, OptionsError{"unknown argument: -x"}},
      {V{"--PIPE", "p"}, OptionsError{"unknown argument: --PIPE"}},
      {V{"--pipe", "a", "--token", "t", "--pipe"}, OptionsError{"--pipe is required"}},
      {V{"--pipe", "a", "--token"}, OptionsError{"--token is required"}},
      {V{"--pipe", "a", "--token", "t", "--token", ""}, OptionsError{"--token is required"}},
      {V{"--token", "t"}, OptionsError{"--pipe is required"}},
      {V{"--pipe", "p", "--token", "t", "--hwmon-dir"}, OptionsError{"--hwmon-dir requires a value"}},
      {V{"--pipe", "p", "--token", "t", "--parent-pid"}, OptionsError{"--parent-pid requires a value"}},
  };
  for (const auto& c : cases) {
    const ParsedOptions got = parse_helper_options(c.args);
    ASSERT_EQ(got.index(), c.expected.index()) << testing::PrintToString(c.args);
    if (auto* options = std::get_if<HelperOptions>(&got)) {
      EXPECT_EQ(*options, std::get<HelperOptions>(c.expected));
    }
    if (auto* error = std::get_if<OptionsError>(&got)) {
      EXPECT_EQ(error->message, std::get<OptionsError>(c.expected).message);
    }
  }
}

TEST(HelperOptions, ParentPidMustBeAnUnsigned32BitDecimal) {
  for (const char* bad : {"-1", "4294967296", "1e3", "", "+", "0x10", " 1", "1 ", "++1"}) {
    const ParsedOptions got = parse_helper_options({"--pipe", "p", "--token", "t", "--parent-pid", bad});
    ASSERT_TRUE(std::holds_alternative<OptionsError>(got)) << bad;
    EXPECT_EQ(std::get<OptionsError>(got).message, "--parent-pid must be a process id") << bad;
  }
}

}  // namespace
}  // namespace mykestrix::privileged
