// Child processes against real ones: our peer program reports the argv, stdin, environment
// and working folder it got; wine's own cmd runs too. Every wait is bounded.
#include <gtest/gtest.h>
#include "platform/windows/win32.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/windows/wide.h"
#include "tests/platform_windows/child.h"

namespace mykestrix::platform {
namespace {

namespace fs = std::filesystem;
using windows::from_wide;

std::string peer() { return from_wide((test::program_folder() / "mk_platform_windows_process_peer.exe").native()); }

ProcessOptions peer_run(std::vector<std::string> args) {
  ProcessOptions options;
  options.program = peer();
  options.args = std::move(args);
  options.time_limit = std::chrono::seconds(30);
  return options;
}

// Waits until the process has ended (or was never there); false after `limit`.
bool ended_within(std::uint32_t pid, std::chrono::seconds limit) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return true;
  const bool ended = ::WaitForSingleObject(process, static_cast<DWORD>(limit.count() * 1000)) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

fs::path temp_folder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() / test::unique_name(name);
  fs::create_directories(folder);
  return folder;
}

TEST(WindowsProcess, ArgumentsReachTheChildAsGiven) {
  const std::vector<std::string> cases = {
      "plain", "two words", "", "\"quoted\"", "say \"hi\" now", "back\\slash", "trailing\\", "trailing space\\ ",
      "ends in two\\\\", "a\\\"b", "\\\\\"", "tab\there", "\xc3\xbcnic\xc3\xb6" "de", "%PATH%", "a^b&c|d",
  };
  std::string all_expected;
  for (const std::string& arg : cases) {
    SCOPED_TRACE("[" + arg + "]");
    auto run = run_process(peer_run({"args", "0", arg}));
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_EQ(run->stdout_text, "[" + arg + "]\n");
    EXPECT_EQ(run->stderr_text, "to stderr\n");
    all_expected += "[" + arg + "]\n";
  }
  std::vector<std::string> all = {"args", "0"};
  all.insert(all.end(), cases.begin(), cases.end());
  auto run = run_process(peer_run(all));
  ASSERT_TRUE(run) << run.error().display();
  EXPECT_EQ(run->stdout_text, all_expected) << "all at once, each in its place";

  // The system's own splitter reads the same line back.
  std::vector<std::string> with_program = {"C:\\Program Files\\x.exe"};
  with_program.insert(with_program.end(), cases.begin(), cases.end());
  const std::wstring line = windows::to_wide(join_windows_command_line(with_program));
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_TRUE(split);
  std::vector<std::string> read_back;
  for (int i = 0; i < count; ++i) read_back.push_back(from_wide(split[i]));
  ::LocalFree(split);
  EXPECT_EQ(read_back, with_program);
}

TEST(WindowsProcess, ExitCodesKeepAll32Bits) {
  for (const std::uint32_t code : {0u, 1u, 255u, 256u, 0xC0000005u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(code);
    auto run = run_process(peer_run({"args", std::to_string(code)}));
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_EQ(run->exit_code, code);
  }
}

TEST(WindowsProcess, CreationFlagsAreAcceptedAndTheChildRuns) {
  for (const std::uint32_t flags : {0u, CREATE_NO_WINDOW, CREATE_NEW_PROCESS_GROUP, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP,
                                    DETACHED_PROCESS}) {
    SCOPED_TRACE(flags);
    ProcessOptions options = peer_run({"args", "3", "x y"});
    options.creation_flags = flags;
    auto run = run_process(options);
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_EQ(run->exit_code, 3u);
    EXPECT_EQ(run->stdout_text, "[x y]\n") << "the standard handles reach a child without a console too";
  }
}

TEST(WindowsProcess, TheSystemCmdRunsByItsBareName) {
  auto found = resolve_program("cmd");
  ASSERT_TRUE(found) << found.error().display();
  EXPECT_EQ(found->filename().wstring().size(), 7u) << found->string();
  ProcessOptions options;
  options.program = "cmd";
  options.args = {"/c", "echo", "hello", "there"};
  options.creation_flags = CREATE_NO_WINDOW;
  options.time_limit = std::chrono::seconds(30);
  auto run = run_process(options);
  ASSERT_TRUE(run) << run.error().display();
  EXPECT_EQ(run->exit_code, 0u);
  EXPECT_EQ(run->stdout_text.substr(0, run->stdout_text.find_first_of("\r\n")), "hello there");
  options.args = {"/c", "exit", "42"};
  run = run_process(options);
  ASSERT_TRUE(run) << run.error().display();
  EXPECT_EQ(run->exit_code, 42u);
}

TEST(WindowsProcess, BareNamesAreFoundInTheSystemFolderThenOnPath) {
  wchar_t system_dir[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system_dir, MAX_PATH);
  ASSERT_GT(length, 0u);
  const fs::path system_folder(std::wstring(system_dir, length));
  const fs::path peer_file = test::program_folder() / "mk_platform_windows_process_peer.exe";
  const std::optional<std::string> saved_path = get_env("PATH");
  // PATH's folders part at ';'; an empty entry and a missing folder are passed over.
  set_env("PATH", "C:\\no-such-folder;;" + from_wide(test::program_folder().native()));
  struct Case {
    std::string name;
    std::optional<fs::path> found;           // find_windows_tool
    std::optional<std::string> system_tool;  // system_tool_path
  };
  const std::vector<Case> cases = {
      {"cmd", system_folder / "cmd.exe", from_wide((system_folder / "cmd.exe").native())},
      {"cmd.exe", system_folder / "cmd.exe", from_wide((system_folder / "cmd.exe").native())},
      {"mk_platform_windows_process_peer", peer_file, std::nullopt},  // on PATH only
      {"no-such-tool-here", std::nullopt, std::nullopt},
      {from_wide((system_folder / "cmd.exe").native()), std::nullopt, std::nullopt},  // a path is no bare name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_windows_tool(c.name), c.found);
    EXPECT_EQ(system_tool_path(c.name), c.system_tool);
  }
  auto resolved = resolve_program("mk_platform_windows_process_peer");
  EXPECT_EQ(resolved.value_or(fs::path()), peer_file) << (resolved ? "" : resolved.error().display());
  if (saved_path) {
    set_env("PATH", *saved_path);
  } else {
    unset_env("PATH");
  }
}

TEST(WindowsProcess, OnlyTheStandardHandlesAreInherited) {
  // An inheritable handle of ours, as another thread's pipe being set up at the same moment.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE event = ::CreateEventW(&inherit, TRUE, FALSE, nullptr);
  ASSERT_TRUE(event);
  const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(event));
  auto run = run_process(peer_run({"handle", value}));
  ASSERT_TRUE(run) << run.error().display();
  EXPECT_EQ(run->stdout_text, "closed") << "the child got handle " << value;
  ::CloseHandle(event);
}

TEST(WindowsProcess, StdinReachesTheChildAndLargeOutputDoesNotBlock) {
  std::string big;
  for (int i = 0; big.size() < (1u << 20); ++i) big += std::to_string(i) + "\n";
  for (const std::optional<std::string>& input : {std::optional<std::string>(), std::optional<std::string>(""),
                                                  std::optional<std::string>("one line\n"), std::optional(big)}) {
    SCOPED_TRACE(input ? input->size() : -1);
    ProcessOptions options = peer_run({"cat"});
    options.stdin_text = input;
    auto run = run_process(options);
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_EQ(run->stdout_text.size(), input ? input->size() : 0u);
    EXPECT_TRUE(run->stdout_text == input.value_or("")) << "the copy differs";
  }
}

TEST(WindowsProcess, EnvironmentChangesReachTheChildOnly) {
  ::SetEnvironmentVariableW(L"MK_PROCESS_TEST_INHERITED", L"inherited");
  struct Case {
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> remove;
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{}, {}, "MK_PROCESS_TEST_INHERITED", "inherited"},
      {{{"MK_PROCESS_TEST_NEW", "new value"}}, {}, "MK_PROCESS_TEST_NEW", "new value"},
      {{{"mk_process_test_inherited", "replaced"}}, {}, "MK_PROCESS_TEST_INHERITED", "replaced"},
      {{}, {"mk_process_test_INHERITED"}, "MK_PROCESS_TEST_INHERITED", "<unset>"},
      {{{"MK_PROCESS_TEST_NEW", "x"}}, {}, "MK_PROCESS_TEST_INHERITED", "inherited"},
      {{{"MK_PROCESS_TEST_NEW", "\xc3\xa9t\xc3\xa9"}}, {}, "MK_PROCESS_TEST_NEW", "\xc3\xa9t\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " -> " + c.expected);
    ProcessOptions options = peer_run({"env", c.name});
    options.env_set = c.set;
    options.env_remove = c.remove;
    auto run = run_process(options);
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_EQ(run->stdout_text, c.expected);
  }
  wchar_t here[8];
  EXPECT_EQ(::GetEnvironmentVariableW(L"MK_PROCESS_TEST_NEW", here, 8), 0u) << "this process's own set is unchanged";
  ::SetEnvironmentVariableW(L"MK_PROCESS_TEST_INHERITED", nullptr);
}

TEST(WindowsProcess, WorkingFolderIsTheChildsOwn) {
  const fs::path folder = temp_folder("MyKestrixCwd");
  ProcessOptions options = peer_run({"cwd"});
  options.working_dir = from_wide(folder.native());
  auto run = run_process(options);
  ASSERT_TRUE(run) << run.error().display();
  EXPECT_TRUE(fs::equivalent(fs::path(windows::to_wide(run->stdout_text)), folder)) << run->stdout_text;
  fs::remove_all(folder);
}

TEST(WindowsProcess, BadRequestsGetClearErrors) {
  const fs::path folder = temp_folder("MyKestrixBad");
  // A name outside the ANSI code page: error texts carry paths in UTF-8.
  const fs::path text_file = folder / L"notes \u00e9\u4e00.txt";
  std::ofstream(text_file) << "not a program";
  struct Case {
    std::string what;
    ProcessOptions options;
    std::uint32_t code;
    std::string subject;  // what the error text names at its end, in brackets; empty: nothing
  };
  const std::string missing = from_wide((folder / "missing.exe").native());
  const std::string gone = from_wide((folder / "gone").native());
  std::vector<Case> cases;
  cases.push_back({"empty program", {}, ERROR_FILE_NOT_FOUND, ""});
  cases.push_back({"no such tool", {.program = "no-such-tool-here"}, ERROR_FILE_NOT_FOUND, "no-such-tool-here"});
  cases.push_back({"no such file", {.program = missing}, ERROR_FILE_NOT_FOUND, missing});
  cases.push_back({"not a program",
                   {.program = from_wide(text_file.native())},
                   ERROR_ACCESS_DENIED,
                   from_wide(text_file.native())});
  cases.push_back({"missing folder", {.program = peer(), .working_dir = gone}, ERROR_PATH_NOT_FOUND, gone});
  cases.push_back({"bad variable name",
                   {.program = peer(), .env_set = {{"A=B", "x"}}},
                   ERROR_INVALID_PARAMETER,
                   "environment name A=B"});
  cases.push_back({"empty variable name",
                   {.program = peer(), .env_set = {{"", "x"}}},
                   ERROR_INVALID_PARAMETER,
                   "environment name "});
  cases.push_back({"NUL in an argument",
                   {.program = peer(), .args = {std::string("a\0b", 3)}},
                   ERROR_INVALID_PARAMETER,
                   "an argument holds a NUL character"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text =
        c.subject.empty() ? sys_error(c.code).message : sys_error(c.code).message + " (" + c.subject + ")";
    auto run = run_process(c.options);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().code, c.code) << run.error().display();
    EXPECT_EQ(run.error().message, text);
    auto detached = spawn_detached(c.options);
    ASSERT_FALSE(detached);
    EXPECT_EQ(detached.error().code, c.code);
    EXPECT_EQ(detached.error().message, text);
  }
  fs::remove_all(folder);
}

TEST(WindowsProcess, TimeLimitEndsTheChildAndEverythingItStarted) {
  const fs::path folder = temp_folder("MyKestrixTree");
  const fs::path pid_file = folder / "grandchild.pid";
  ProcessOptions options = peer_run({"tree", from_wide(pid_file.native())});
  options.time_limit = std::chrono::seconds(10);
  const auto started = std::chrono::steady_clock::now();
  auto run = run_process(options);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, ERROR_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50)) << "the child's 60 s sleep was waited out";
  std::ifstream file(pid_file);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto grandchild = parse_pid(text);
  ASSERT_TRUE(grandchild) << "the child did not start its own within the time limit: [" << text << "]";
  EXPECT_TRUE(ended_within(*grandchild, std::chrono::seconds(30))) << "the child's own child outlived the time limit";
  file.close();
  fs::remove_all(folder);
}

TEST(WindowsProcess, DetachedChildIsListedAndKilled) {
  auto pid = spawn_detached(peer_run({"sleep"}));
  ASSERT_TRUE(pid) << pid.error().display();
  EXPECT_TRUE(process_exists(*pid));
  const auto start = process_start_time(*pid);
  ASSERT_TRUE(start);

  auto list = list_processes();
  ASSERT_TRUE(list) << list.error().display();
  const auto child = std::ranges::find(*list, *pid, &ProcessEntry::pid);
  ASSERT_NE(child, list->end());
  EXPECT_EQ(child->parent_pid, current_process_id());
  EXPECT_EQ(child->name, "mk_platform_windows_process_peer.exe");
  EXPECT_EQ(child->start_time, *start);
  EXPECT_TRUE(fs::equivalent(fs::path(windows::to_wide(child->exe_path)), fs::path(windows::to_wide(peer()))))
      << child->exe_path;

  HANDLE held = ::OpenProcess(SYNCHRONIZE, FALSE, *pid);
  ASSERT_TRUE(held);
  auto killed = kill_process(*pid);
  ASSERT_TRUE(killed) << killed.error().display();
  EXPECT_EQ(::WaitForSingleObject(held, 30000), WAIT_OBJECT_0) << "still running 30 s after the kill";
  EXPECT_FALSE(process_exists(*pid));
  EXPECT_FALSE(process_start_time(*pid));
  ::CloseHandle(held);
  EXPECT_TRUE(ended_within(*pid, std::chrono::seconds(30)));
  auto again = kill_process(*pid);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, ERROR_INVALID_PARAMETER) << again.error().display();
}

TEST(WindowsProcess, ListFindsThisProcessWithItsParent) {
  auto list = list_processes();
  ASSERT_TRUE(list) << list.error().display();
  const auto self = std::ranges::find(*list, current_process_id(), &ProcessEntry::pid);
  ASSERT_NE(self, list->end());
  EXPECT_EQ(self->name, current_executable().filename().string());
  EXPECT_TRUE(fs::equivalent(fs::path(windows::to_wide(self->exe_path)), current_executable())) << self->exe_path;
  EXPECT_EQ(self->start_time, process_start_time(current_process_id()).value_or(0));
  EXPECT_NE(self->start_time, 0u);
  // This test program is started from outside Windows under wine (its parent id is 0 there),
  // so the parent link is read by a child of ours, whose parent is this program.
  auto child = run_process(peer_run({"list-self"}));
  ASSERT_TRUE(child) << child.error().display();
  EXPECT_EQ(child->exit_code, 0u) << "the child did not find itself in the list";
  EXPECT_EQ(child->stdout_text, std::to_string(current_process_id()) + " " + self->name);
}

TEST(WindowsProcess, WatchedChildReportsItsExitAndStderr) {
  std::promise<WatchedExit> ended;
  auto start = spawn_watched(peer_run({"args", "7", "ignored"}),
                             [&ended](const WatchedExit& exit) { ended.set_value(exit); });
  ASSERT_TRUE(start) << start.error().display();
  EXPECT_NE(start->pid, 0u);
  EXPECT_NE(start->start_time, 0u);
  auto result = ended.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "no exit reported within 30 s";
  const WatchedExit exit = result.get();
  EXPECT_EQ(exit.exit_code, 7u);
  EXPECT_EQ(exit.stderr_tail, "to stderr\n");
}

TEST(WindowsProcess, ThisProcessIsKnown) {
  EXPECT_EQ(current_process_id(), ::GetCurrentProcessId());
  EXPECT_TRUE(process_exists(current_process_id()));
  EXPECT_EQ(current_executable().filename().string(), "mk_platform_windows_tests.exe");
  EXPECT_FALSE(process_exists(0xFFFFFFF0u)) << "no such id";
}

}  // namespace
}  // namespace mykestrix::platform
