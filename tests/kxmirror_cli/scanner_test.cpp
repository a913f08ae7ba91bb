// The option scanner: its forms and its diagnostics.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cli_options.h"
#include "support/parse.h"

namespace kxmirror {
namespace {

using testing::parse;

TEST(Scanner, DiagnosticsNameTheProgramAndTheOption) {
  struct diag_case {
    std::vector<std::string> args;
    const char* stderr_text;
  };
  const diag_case cases[] = {
      {{"--foo"}, "kxmirror: unknown option -- foo\n"},
      {{"--foo=bar"}, "kxmirror: unknown option -- foo=bar\n"},
      {{"-Z"}, "kxmirror: unknown option -- Z\n"},
      {{"-fZ"}, "kxmirror: unknown option -- Z\n"},
      {{"-b"}, "kxmirror: option requires an argument -- b\n"},
      {{"--max-size"}, "kxmirror: option requires an argument -- max-size\n"},
      {{"--fullscreen=1"}, "kxmirror: option doesn't take an argument -- fullscreen\n"},
      {{"--fulls=1"}, "kxmirror: option doesn't take an argument -- fulls\n"},
      {{"--no-vid"}, "kxmirror: ambiguous option -- no-vid\n"},
      {{"--list=1"}, "kxmirror: ambiguous option -- list\n"},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args);
    EXPECT_FALSE(outcome.ok) << testing::joined(c.args);
    EXPECT_EQ(outcome.scanner_stderr, c.stderr_text) << testing::joined(c.args);
    EXPECT_TRUE(outcome.errors.empty()) << testing::joined(c.args);
  }
}

TEST(Scanner, ArgumentForms) {
  // Separated and attached forms of required arguments.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--max-size", "1024"},
                                               {"--max-size=1024"},
                                               {"-m", "1024"},
                                               {"-m1024"},
                                               {"--max-s=1024"},
                                               {"-fm", "1024"}}) {
    auto outcome = parse(args);
    ASSERT_TRUE(outcome.ok) << testing::joined(args) << outcome.scanner_stderr;
    EXPECT_EQ(outcome.args.opts.max_size, 1024) << testing::joined(args);
  }
  // An exact name wins over the longer names it begins.
  auto exact = parse({"--no-video"});
  ASSERT_TRUE(exact.ok) << exact.scanner_stderr;
  EXPECT_FALSE(exact.args.opts.video);
  // A unique prefix of a name with an optional argument.
  auto pause = parse({"--pause"});
  ASSERT_TRUE(pause.ok);
  EXPECT_EQ(pause.args.pause_on_exit, VL_PAUSE_ON_EXIT_TRUE);
  // An empty attached argument is an argument.
  auto empty = parse({"--max-size="});
  EXPECT_FALSE(empty.ok);
  ASSERT_EQ(empty.errors.size(), 1u);
  EXPECT_EQ(empty.errors[0], "Could not parse max size: ");
  // The argument of a short option may look like an option.
  auto negative = parse({"-m", "-1"});
  ASSERT_EQ(negative.errors.size(), 1u);
  EXPECT_EQ(negative.errors[0], "Could not parse max size: value (-1) out-of-range (0; 65535)");
  // A lone "-" is a non-option argument.
  auto dash = parse({"-"});
  ASSERT_EQ(dash.errors.size(), 1u);
  EXPECT_EQ(dash.errors[0], "Unexpected additional argument: -");
}

TEST(Scanner, OptionsAfterNonOptionsAreStillScanned) {
  auto outcome = parse({"extra", "-m", "x"});
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_EQ(outcome.errors[0], "Could not parse max size: x");
}

TEST(OptionTable, ShortLettersLongNamesAndIdentifiers) {
  EXPECT_EQ(options_count, 109u);
  std::string shortopts;
  std::set<int> values;
  std::set<std::string> names;
  for (std::size_t i = 0; i < options_count; ++i) {
    const vl_option& o = options[i];
    if (o.shortopt) {
      shortopts += o.shortopt;
      if (o.argdesc) {
        shortopts += o.optional_arg ? "::" : ":";
      }
    } else {
      EXPECT_GE(o.longopt_id, 1000) << o.longopt;
    }
    EXPECT_TRUE(values.insert(o.shortopt ? o.shortopt : o.longopt_id).second) << i;
    if (o.longopt) {
      EXPECT_TRUE(names.insert(o.longopt).second) << o.longopt;
    }
    EXPECT_NE(o.text, nullptr) << i;
  }
  EXPECT_EQ(shortopts, "b:defGhKm:MnNp:r:s:StvV:wx");
}

TEST(OptionTable, EveryOptionIsHandledAndEveryRefusalSaysWhy) {
  for (std::size_t i = 0; i < options_count; ++i) {
    const vl_option& o = options[i];
    std::string arg = o.longopt ? std::string("--") + o.longopt : std::string("-") + o.shortopt;
    if (o.argdesc && !o.optional_arg) {
      arg += o.longopt ? "=1" : "1";
    }
    auto outcome = parse({arg});
    EXPECT_TRUE(outcome.scanner_stderr.empty()) << arg << ": " << outcome.scanner_stderr;
    if (!outcome.ok) {
      EXPECT_FALSE(outcome.errors.empty()) << arg << " was refused without a message";
    }
  }
}

}  // namespace
}  // namespace kxmirror
