// Windows command-line quoting and splitting, checked against the rules CommandLineToArgvW
// applies and as round trips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace mykestrix::platform {
namespace {

using Args = std::vector<std::string>;

struct SplitCase {
  const char* text;
  Args args;
};

// Texts and the arguments Windows reads from them.
const SplitCase SPLIT_CASES[] = {
    {R"("a b c" d e)", {"a b c", "d", "e"}},
    {R"("ab\"c" "\\" d)", {"ab\"c", "\\", "d"}},
    {R"(a\\\b d"e f"g h)", {"a\\\\\\b", "de fg", "h"}},
    {R"(a\\\"b c d)", {"a\\\"b", "c", "d"}},
    {R"(a\\\\"b c" d e)", {"a\\\\b c", "d", "e"}},
    {R"(a"b"" c d)", {"ab\" c d"}},
    {R"(  leading   and	tabs  )", {"leading", "and", "tabs"}},
    {R"("" x "")", {"", "x", ""}},
    {R"(C:\Program Files\x)", {"C:\\Program", "Files\\x"}},
    {R"("C:\Program Files\x\\")", {"C:\\Program Files\\x\\"}},
    {R"(--pipe "mykestrix-1-abc" --token "t" --parent-pid 42 --hwmon-dir "C:\Program Files\MyKestrix\hwmon\v1")",
     {"--pipe", "mykestrix-1-abc", "--token", "t", "--parent-pid", "42", "--hwmon-dir",
      "C:\\Program Files\\MyKestrix\\hwmon\\v1"}},
    {R"(unterminated "quote here)", {"unterminated", "quote here"}},
    {R"(trailing\)", {"trailing\\"}},
    {"", {}},
};

TEST(CommandLine, SplitsAsWindowsDoes) {
  for (const SplitCase& c : SPLIT_CASES) {
    EXPECT_EQ(split_windows_command_line(c.text), c.args) << "text: " << c.text;
  }
}

struct QuoteCase {
  const char* arg;
  const char* quoted;
};

const QuoteCase QUOTE_CASES[] = {
    {"plain", "plain"},
    {"", R"("")"},
    {"two words", R"("two words")"},
    {R"(say "hi")", R"("say \"hi\"")"},
    {R"(C:\dir\)", R"(C:\dir\)"},           // no blank: nothing to protect
    {R"(C:\my dir\)", R"("C:\my dir\\")"},  // trailing backslash doubled before the closing quote
    {R"(a\"b)", R"("a\\\"b")"},             // backslash before a quote doubled, quote escaped
    {R"(a\\b c)", R"("a\\b c")"},           // backslashes not before a quote stay single
    {"tab\there", "\"tab\there\""},
};

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
  for (const QuoteCase& c : QUOTE_CASES) {
    EXPECT_EQ(quote_windows_arg(c.arg), c.quoted) << "arg: " << c.arg;
  }
}

TEST(CommandLine, JoinedArgumentsSplitBackUnchanged) {
  const std::vector<Args> tables = {
      {"a", "b c", ""},
      {"\\", "\\\\", "\\\"", "\"\\", "x\\\\\"y"},
      {"trailing\\", "trailing space\\", "two\\\\", "\"", "\"\""},
      {"-Command", "Get-Item 'C:\\x y\\' | Select \"Name\""},
      {"\t", " ", "\n", "ünïcödé wörds", "semi;colon&amp|pipe"},
      {"C:\\Users\\tester\\AppData\\Local\\Temp\\", "--flag=\"quoted value\""},
  };
  for (const Args& args : tables) {
    const std::string line = join_windows_command_line(args);
    EXPECT_EQ(split_windows_command_line(line), args) << "line: " << line;
  }
}

}  // namespace
}  // namespace mykestrix::platform
