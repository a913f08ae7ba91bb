// The recording tool fake on Windows as the tool tests use it, run as a real child: what it
// records of each call, what it answers, its lock on the record folder when several calls run
// at once, and the stand-ins' own folder and installation.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_stand_ins.h"

namespace mykestrix::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* TOOL = "mk-probe-tool.exe";

// A stand-in in a folder of the test's own, started by its full path.
struct Probe {
  TempDir folder{"mk-probe"};
  ToolStandIns tools;
  fs::path program = tools.install_tool(TOOL, folder.path());

  std::expected<platform::ProcessOutput, platform::SysError> run(platform::ProcessOptions options) const {
    options.program = platform::to_windows(program).value_or(program.string());
    options.time_limit = std::chrono::seconds(30);
    return platform::run_process(options);
  }
};

TEST(ToolStandInWindows, RecordsTheArgumentsAsTheChildGotThem) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"none", {}},
      {"plain words", {"install", "Vendor.App"}},
      {"an empty argument", {"", "after"}},
      {"blanks and a tab", {"two words", "tab\there"}},
      {"quotes", {"say \"hi\"", "\""}},
      {"backslashes before a quote and at the end", {"a\\\"b", "C:\\Program Files\\App\\", "\\\\server\\share"}},
      {"letters outside ASCII", {"caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC"}},
  };
  Probe probe;
  for (const auto& [name, args] : cases) {
    platform::ProcessOptions options;
    options.args = args;
    auto out = probe.run(options);
    ASSERT_TRUE(out) << name << ": " << out.error().display();
    EXPECT_EQ(out->exit_code, 0u) << name << ": " << out->stderr_text;
  }
  const auto calls = probe.tools.tool_calls(TOOL);
  ASSERT_EQ(calls.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto argv = calls[i]["argv"].get<std::vector<std::string>>();
    ASSERT_FALSE(argv.empty()) << cases[i].first;
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), cases[i].second) << cases[i].first;
    EXPECT_EQ(calls[i]["tool"], TOOL);
    EXPECT_EQ(calls[i]["ppid"], platform::current_process_id()) << cases[i].first;
  }
}

TEST(ToolStandInWindows, AnswersItsScriptByteForByte) {
  Probe probe;
  // Line ends and bytes stay as scripted: nothing translates \n to \r\n on the way.
  probe.tools.script_tool(TOOL, {{"record_env", {"MK_PROBE_VALUE", "MK_PROBE_ABSENT"}},
                                 {"answers",
                                  {{{"match", "crash"}, {"stderr", "fault\n"}, {"exit_code", 0xC0000005u}},
                                   {{"stdin_match", "needle"}, {"stdout", "found\r\n"}},
                                   {{"stdout", "a\nb\r\n"}, {"stderr", "e\n"}, {"exit_code", 7}}}}});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::uint32_t code;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {"a 32-bit exit code", {"crash"}, "", 0xC0000005u, "", "fault\n"},
      {"chosen by its standard input", {"look"}, "hay\r\nneedle\n", 0, "found\r\n", ""},
      {"any other call", {"other"}, "", 7, "a\nb\r\n", "e\n"},
  };
  for (const auto& c : cases) {
    platform::ProcessOptions options;
    options.args = c.args;
    options.stdin_text = c.input;
    options.env_set = {{"MK_PROBE_VALUE", "v\xC3\xA9"}};
    auto out = probe.run(options);
    ASSERT_TRUE(out) << c.name << ": " << out.error().display();
    EXPECT_EQ(out->exit_code, c.code) << c.name;
    EXPECT_EQ(out->stdout_text, c.out) << c.name;
    EXPECT_EQ(out->stderr_text, c.err) << c.name;
  }
  const auto calls = probe.tools.tool_calls(TOOL);
  ASSERT_EQ(calls.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(calls[i]["stdin"], cases[i].input) << cases[i].name;
    EXPECT_EQ(calls[i]["env"]["MK_PROBE_VALUE"], "v\xC3\xA9") << cases[i].name;
    EXPECT_EQ(calls[i]["env"]["MK_PROBE_ABSENT"], nullptr) << cases[i].name;
  }
}

TEST(ToolStandInWindows, CallsAtOnceKeepTheirLinesAndCountsWhole) {
  constexpr int CALLS = 8;
  Probe probe;
  probe.tools.script_tool(TOOL, {{"answers", {{{"stdout", "first"}, {"times", 3}}, {{"stdout", "later"}}}}});
  std::vector<std::string> outputs(CALLS);
  std::vector<std::thread> threads;
  for (int i = 0; i < CALLS; ++i) {
    threads.emplace_back([&, i] {
      platform::ProcessOptions options;
      options.args = {"call", std::to_string(i), std::string(2000, 'x')};
      auto out = probe.run(options);
      outputs[i] = out ? out->stdout_text : "failed: " + out.error().display();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::count(outputs.begin(), outputs.end(), "first"), 3);
  EXPECT_EQ(std::count(outputs.begin(), outputs.end(), "later"), CALLS - 3);
  const auto calls = probe.tools.tool_calls(TOOL);  // a torn line would not parse
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(CALLS));
  std::vector<std::string> numbers;
  for (const auto& call : calls) numbers.push_back(call["argv"][2]);
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
}

// Windows passes no creation flags to the child; CREATE_NO_WINDOW leaves the one mark the fake
// reads, a console of the child's own without a window.
TEST(ToolStandInWindows, TheNoWindowFlagIsWhatTheChildCanSee) {
  Probe probe;
  for (const std::uint32_t flags : {0u, platform::CREATE_NO_WINDOW}) {
    platform::ProcessOptions options;
    options.creation_flags = flags;
    auto out = probe.run(options);
    ASSERT_TRUE(out) << out.error().display();
  }
  const auto calls = probe.tools.tool_calls(TOOL);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["creation_flags"], nullptr) << "this test runs without a console, as its child then does";
  EXPECT_EQ(calls[1]["creation_flags"], "0x08000000");
}

// A program outside any test meets a stand-in left in the system folder as a tool that says
// nothing and succeeds, as wine's own placeholder tools do.
TEST(ToolStandInWindows, WithoutARecordFolderACallIsAnsweredAsUnscripted) {
  Probe probe;
  probe.tools.script_tool(TOOL, {{"answers", {{{"stdout", "scripted"}, {"exit_code", 3}}}}});
  platform::ProcessOptions options;
  options.env_remove = {"MYKESTRIX_FAKE_TOOL_DIR", "MYKESTRIX_MACHINE"};
  auto out = probe.run(options);
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_EQ(out->exit_code, 0u);
  EXPECT_EQ(out->stdout_text, "");
  EXPECT_EQ(out->stderr_text, "");
  EXPECT_TRUE(probe.tools.tool_calls().empty());
}

TEST(ToolStandInWindows, EachObjectHasRecordsOfItsOwnAndPutsBackTheVariable) {
  const auto before = platform::get_env("MYKESTRIX_FAKE_TOOL_DIR");
  TempDir folder("mk-probe");
  fs::path first_dir;
  {
    ToolStandIns first;
    first_dir = first.record_dir();
    const auto program = first.install_tool(TOOL, folder.path());
    platform::ProcessOptions options;
    options.program = platform::to_windows(program).value_or(program.string());
    ASSERT_TRUE(platform::run_process(options));
    EXPECT_EQ(first.tool_calls().size(), 1u);
    {
      ToolStandIns second;
      EXPECT_NE(second.record_dir(), first_dir);
      ASSERT_TRUE(platform::run_process(options));
      EXPECT_EQ(second.tool_calls().size(), 1u);
      EXPECT_EQ(first.tool_calls().size(), 1u) << "the inner object's call went to its own folder";
    }
    EXPECT_EQ(platform::get_env("MYKESTRIX_FAKE_TOOL_DIR"), platform::to_windows(first_dir));
  }
  EXPECT_EQ(platform::get_env("MYKESTRIX_FAKE_TOOL_DIR"), before);
  EXPECT_FALSE(fs::exists(first_dir));
}

TEST(ToolStandInWindows, InstallingKeepsTheSameBytesAndReplacesOthers) {
  TempDir folder("mk-probe");
  ToolStandIns tools;
  const std::string fake = read_file(fake_tool_path());
  ASSERT_FALSE(fake.empty());
  const fs::path target = folder.path() / TOOL;
  std::ofstream(target, std::ios::binary) << "not the fake";
  EXPECT_EQ(tools.install_tool(TOOL, folder.path()), target);
  EXPECT_EQ(read_file(target), fake);
  const auto written = fs::last_write_time(target);
  EXPECT_EQ(tools.install_tool(TOOL, folder.path()), target);
  EXPECT_EQ(fs::last_write_time(target), written) << "the same bytes are kept, not copied again";
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(folder.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{TOOL}) << "no temporary copy is left behind";
}

}  // namespace
}  // namespace mykestrix::test
