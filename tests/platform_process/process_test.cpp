// Real child processes: the recording tool fake installed under Windows tool names in a
// machine profile of the test's own.
#include <gtest/gtest.h>

#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace mykestrix::platform {
namespace {

using test::TestMachine;
using test::wait_until;

ProcessOutput run_ok(const ProcessOptions& options) {
  auto result = run_process(options);
  if (!result) ADD_FAILURE() << "run_process failed: " << result.error().display();
  return result.value_or(ProcessOutput{});
}

TEST(Process, ChildGetsArgvWorkingFolderEnvironmentFlagsAndStdin) {
  TestMachine machine;
  machine.install_tool("powershell.exe");
  machine.script_tool("powershell.exe", {{"record_env", {"MK_ADDED", "MK_REMOVED", "Mk_Case"}}});
  fs::create_directories(machine.drive_c() / "Work Dir");
  ::setenv("MK_REMOVED", "should not arrive", 1);
  ::setenv("MK_CASE", "should not arrive either", 1);

  ProcessOptions options;
  options.program = "powershell.exe";
  options.args = {"-NoProfile", "-Command", "Write-Output \"a b\"", "", "C:\\x y\\"};
  options.working_dir = "C:\\work dir";
  options.env_set = {{"MK_ADDED", "yes"}};
  options.env_remove = {"MK_REMOVED", "mk_case"};
  options.creation_flags = CREATE_NO_WINDOW;
  options.stdin_text = "line one\nline two\n";
  const ProcessOutput out = run_ok(options);
  EXPECT_EQ(out.exit_code, 0u);

  const auto calls = machine.tool_calls("powershell.exe");
  ASSERT_EQ(calls.size(), 1u);
  const json& call = calls[0];
  EXPECT_EQ(call["argv"], json({"powershell.exe", "-NoProfile", "-Command", "Write-Output \"a b\"", "", "C:\\x y\\"}));
  EXPECT_EQ(call["cwd"], (machine.drive_c() / "Work Dir").string());
  EXPECT_EQ(call["creation_flags"], "0x08000000");
  EXPECT_EQ(call["env"]["MK_ADDED"], "yes");
  EXPECT_TRUE(call["env"]["MK_REMOVED"].is_null());
  EXPECT_TRUE(call["env"]["Mk_Case"].is_null());
  EXPECT_EQ(call["env"]["MYKESTRIX_MACHINE"], machine.root().string());
  EXPECT_EQ(call["stdin"], "line one\nline two\n");
  EXPECT_EQ(call["ppid"], current_process_id());
  ::unsetenv("MK_REMOVED");
  ::unsetenv("MK_CASE");
}

TEST(Process, FlagsOfZeroAreStillVisibleAndStdinDefaultsToEmpty) {
  TestMachine machine;
  machine.install_tool("taskkill.exe");
  ProcessOptions options;
  options.program = "taskkill";  // found as taskkill.exe, as Windows does
  options.args = {"/F", "/IM", "game.exe"};
  run_ok(options);
  const auto calls = machine.tool_calls("taskkill.exe");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["creation_flags"], "0x00000000");
  EXPECT_EQ(calls[0]["stdin"], "");
}

TEST(Process, ScriptedAnswersByArgumentAndInSequence) {
  TestMachine machine;
  machine.install_tool("winget");
  machine.script_tool("winget",
                      {{"answers",
                        {{{"match", "list"}, {"stdout", "first list\n"}, {"times", 1}},
                         {{"match", "list"}, {"stdout", "second list\n"}, {"stderr", "warn\n"}, {"exit_code", 3}},
                         {{"match", "upgrade --id App"}, {"stderr", "no upgrade\n"}, {"exit_code", 0x8A15002B}},
                         {{"stdout", "default\n"}}}}});
  auto run_with = [](std::vector<std::string> args) {
    ProcessOptions options;
    options.program = "winget";
    options.args = std::move(args);
    return run_ok(options);
  };
  ProcessOutput a = run_with({"list"});
  EXPECT_EQ(a.stdout_text, "first list\n");
  EXPECT_EQ(a.exit_code, 0u);
  ProcessOutput b = run_with({"list", "--source", "winget"});
  EXPECT_EQ(b.stdout_text, "second list\n");
  EXPECT_EQ(b.stderr_text, "warn\n");
  EXPECT_EQ(b.exit_code, 3u);
  ProcessOutput c = run_with({"upgrade", "--id", "App"});
  EXPECT_EQ(c.stderr_text, "no upgrade\n");
  EXPECT_EQ(c.exit_code, 0x8A15002Bu);
  EXPECT_EQ(run_with({"search"}).stdout_text, "default\n");
  EXPECT_EQ(machine.tool_calls("winget").size(), 4u);

  // A script can also answer by what arrives on stdin.
  machine.install_tool("powershell.exe");
  machine.script_tool("powershell.exe", {{"answers",
                                          {{{"stdin_match", "Get-Battery"}, {"stdout", "battery\n"}},
                                           {{"stderr", "unknown script\n"}, {"exit_code", 1}}}}});
  ProcessOptions ps;
  ps.program = "powershell.exe";
  ps.args = {"-Command", "-"};
  ps.stdin_text = "Get-Battery | ConvertTo-Json";
  EXPECT_EQ(run_ok(ps).stdout_text, "battery\n");
  ps.stdin_text = "Get-Other";
  const ProcessOutput other = run_ok(ps);
  EXPECT_EQ(other.exit_code, 1u);
  EXPECT_EQ(other.stderr_text, "unknown script\n");
}

TEST(Process, ChildrenFindARelativeProfileFromAnyWorkingFolder) {
  TestMachine machine;
  machine.install_tool("sfc.exe");
  const fs::path before = fs::current_path();
  fs::current_path(machine.root().parent_path());
  ::setenv("MYKESTRIX_MACHINE", machine.root().filename().c_str(), 1);
  ProcessOptions options;
  options.program = "sfc.exe";
  options.working_dir = "C:\\Windows";  // elsewhere: a relative profile would point nowhere there
  const ProcessOutput out = run_ok(options);
  fs::current_path(before);
  ::setenv("MYKESTRIX_MACHINE", machine.root().c_str(), 1);
  EXPECT_EQ(out.exit_code, 0u) << out.stderr_text;
  const auto calls = machine.tool_calls("sfc.exe");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["env"]["MYKESTRIX_MACHINE"], machine.root().string());
}

TEST(Process, ExitCodesKeepAll32Bits) {
  TestMachine machine;
  machine.install_tool("pnputil.exe");
  const std::uint32_t codes[] = {0, 1, 255, 256, 259, 3010, 0x7FFFFFFF, 0x80070005, 0xC0000005, 0xFFFFFFFF};
  for (std::uint32_t code : codes) {
    machine.script_tool("pnputil.exe", {{"answers", {{{"exit_code", code}}}}});
    ProcessOptions options;
    options.program = "pnputil.exe";
    EXPECT_EQ(run_ok(options).exit_code, code);
  }
}

TEST(Process, LargeStdoutAndStderrAreReadTogether) {
  TestMachine machine;
  machine.install_tool("powercfg.exe");
  // 2 MB on each stream, written in alternating pieces: a reader that drains one stream
  // before the other stalls once the other pipe fills.
  machine.script_tool("powercfg.exe", {{"answers",
                                        {{{"stdout", "0123456789abcdef"},
                                          {"stdout_repeat", 131072},
                                          {"stderr", "ERR-ERR-ERR-ERR-"},
                                          {"stderr_repeat", 131072},
                                          {"exit_code", 7}}}}});
  ProcessOptions options;
  options.program = "C:\\Windows\\System32\\powercfg.exe";
  options.stdin_text = std::string(1 << 20, 'i');  // a big stdin too, written while output flows
  const ProcessOutput out = run_ok(options);
  EXPECT_EQ(out.exit_code, 7u);
  ASSERT_EQ(out.stdout_text.size(), 16u * 131072u);
  ASSERT_EQ(out.stderr_text.size(), 16u * 131072u);
  EXPECT_EQ(out.stdout_text.substr(out.stdout_text.size() - 16), "0123456789abcdef");
  EXPECT_EQ(out.stderr_text.find_first_not_of("ERR-"), std::string::npos);
  EXPECT_EQ(machine.tool_calls()[0]["stdin"].get<std::string>().size(), 1u << 20);
}

TEST(Process, ChildThatIgnoresStdinDoesNotHurtTheCaller) {
  // A large stdin for a program that exits without reading it: the caller must see the
  // exit, not die of SIGPIPE or hang.
  ProcessOptions options;
  options.program = "/bin/true";
  options.stdin_text = std::string(4 << 20, 'x');
  EXPECT_EQ(run_ok(options).exit_code, 0u);
}

TEST(Process, KilledChildAnswersTheSignalCode) {
  ProcessOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "kill -TERM $$"};
  EXPECT_EQ(run_ok(options).exit_code, EXIT_CODE_SIGNALED | SIGTERM);
  // An ordinary program's exit status comes through as it is.
  options.args = {"-c", "echo out; echo err >&2; exit 42"};
  const ProcessOutput out = run_ok(options);
  EXPECT_EQ(out.exit_code, 42u);
  EXPECT_EQ(out.stdout_text, "out\n");
  EXPECT_EQ(out.stderr_text, "err\n");
}

TEST(Process, OnlyStandardDescriptorsReachTheChild) {
  const int leaked = ::dup(STDOUT_FILENO);  // without close-on-exec
  ASSERT_GE(leaked, 0);
  ProcessOptions options;
  options.program = "/bin/ls";
  options.args = {"/proc/self/fd"};
  const ProcessOutput out = run_ok(options);
  ::close(leaked);
  // 0-2, the exit-code descriptor 3, and the descriptor ls opens to list the folder.
  std::vector<std::string> fds;
  std::stringstream lines(out.stdout_text);
  for (std::string fd; std::getline(lines, fd);) fds.push_back(fd);
  for (const std::string& fd : fds) EXPECT_LE(std::stoi(fd), 4) << out.stdout_text;
}

TEST(Process, ProgramResolutionAndItsErrors) {
  TestMachine machine;
  machine.install_tool("netsh.exe");
  machine.install_tool("explorer.exe", machine.drive_c() / "Windows");
  auto netsh = resolve_program("NETSH");
  ASSERT_TRUE(netsh);
  EXPECT_EQ(*netsh, machine.system32() / "netsh.exe");
  EXPECT_EQ(find_windows_tool("explorer.exe"), machine.drive_c() / "Windows" / "explorer.exe");
  EXPECT_EQ(resolve_program("c:\\windows\\SYSTEM32\\netsh.exe").value_or(fs::path()), machine.system32() / "netsh.exe");
  auto sh = find_windows_tool("sh");  // PATH comes last
  ASSERT_TRUE(sh);
  EXPECT_EQ(sh->filename(), "sh");
  EXPECT_EQ(find_windows_tool("no-such-tool-anywhere"), std::nullopt);

  // The error text names what was looked for: the bare name, or the file its path maps to.
  auto error_text = [](std::uint32_t code, const std::string& subject) {
    return sys_error(code).message + " (" + subject + ")";
  };
  ProcessOptions missing;
  missing.program = "no-such-tool-anywhere.exe";
  EXPECT_EQ(run_process(missing).error().code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(run_process(missing).error().message, error_text(ERROR_FILE_NOT_FOUND, "no-such-tool-anywhere.exe"));
  missing.program = "C:\\Windows\\System32\\absent.exe";
  EXPECT_EQ(run_process(missing).error().code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(spawn_detached(missing).error().code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(spawn_detached(missing).error().message,
            error_text(ERROR_FILE_NOT_FOUND, (machine.system32() / "absent.exe").string()));

  machine.write_file("drives/c/Windows/System32/notes.txt", "not a program");
  ProcessOptions document;
  document.program = "C:\\Windows\\System32\\notes.txt";
  EXPECT_EQ(run_process(document).error().code, ERROR_ACCESS_DENIED);
  EXPECT_EQ(run_process(document).error().message,
            error_text(ERROR_ACCESS_DENIED, (machine.system32() / "notes.txt").string()));

  ProcessOptions bad_dir;
  bad_dir.program = "netsh.exe";
  bad_dir.working_dir = "C:\\No\\Such\\Folder";
  EXPECT_EQ(run_process(bad_dir).error().code, ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(machine.tool_calls().empty());  // nothing ran

  ProcessOptions bad_env;
  bad_env.program = "netsh.exe";
  bad_env.env_set = {{"A=B", "c"}};
  EXPECT_EQ(run_process(bad_env).error().code, ERROR_INVALID_PARAMETER);
}

TEST(Process, SystemToolPathsNameTheSystemFolderOnly) {
  TestMachine machine;
  machine.install_tool("vssadmin.exe");
  machine.install_tool("MdSched.exe");
  machine.install_tool("powershell.exe", machine.system32() / "WindowsPowerShell" / "v1.0");
  machine.install_tool("explorer.exe", machine.drive_c() / "Windows");
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"vssadmin", "C:\\Windows\\System32\\vssadmin.exe"},
      {"MdSched.exe", "C:\\Windows\\System32\\MdSched.exe"},
      {"powershell.exe", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
      {"PowerShell", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\PowerShell.exe"},
      {"explorer.exe", std::nullopt},  // in the Windows folder, not the system folder
      {"taskkill", std::nullopt},
      {"sh", std::nullopt},  // on PATH only
      {"C:\\Windows\\System32\\vssadmin.exe", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(system_tool_path(c.name), c.expected) << c.name;
  // The ordinary search finds PowerShell in its folder too, as Windows' PATH does.
  EXPECT_EQ(find_windows_tool("powershell.exe"), machine.system32() / "WindowsPowerShell" / "v1.0" / "powershell.exe");
}

TEST(Process, DetachedStartLeavesNoZombieAndShowsInTheProcessList) {
  TestMachine machine;
  machine.install_tool("game.exe", machine.drive_c() / "Games");
  machine.script_tool("game.exe", {{"answers", {{{"sleep_ms", 30000}}}}});
  ProcessOptions options;
  options.program = "C:\\Games\\game.exe";
  options.args = {"--fullscreen"};
  auto pid = spawn_detached(options);
  ASSERT_TRUE(pid) << pid.error().display();

  // The pid is the game's own, and it is not our child: nothing here has to reap it.
  ASSERT_TRUE(wait_until([&] { return machine.tool_calls("game.exe").size() == 1; }));
  EXPECT_EQ(machine.tool_calls("game.exe")[0]["pid"], *pid);
  EXPECT_TRUE(process_exists(*pid));
  int status = 0;
  EXPECT_EQ(::waitpid(static_cast<pid_t>(*pid), &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  auto list = list_processes();
  ASSERT_TRUE(list);
  auto it = std::find_if(list->begin(), list->end(), [&](const ProcessEntry& e) { return e.pid == *pid; });
  ASSERT_NE(it, list->end());
  EXPECT_EQ(it->name, "game.exe");
  EXPECT_EQ(it->exe_path, (machine.drive_c() / "Games" / "game.exe").string());
  EXPECT_NE(it->parent_pid, current_process_id());
  auto self =
      std::find_if(list->begin(), list->end(), [](const ProcessEntry& e) { return e.pid == current_process_id(); });
  ASSERT_NE(self, list->end());
  EXPECT_EQ(self->parent_pid, static_cast<std::uint32_t>(::getppid()));

  ASSERT_TRUE(kill_process(*pid));
  EXPECT_TRUE(wait_until([&] { return !process_exists(*pid); }));
  // No zombie of ours: a child of this process would still show as one until reaped.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
}

TEST(Process, KillRefusesWhatIsNotAProcess) {
  EXPECT_EQ(kill_process(0).error().code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(kill_process(1).error().code, ERROR_ACCESS_DENIED);
  EXPECT_EQ(kill_process(0xFFFFFFFF).error().code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(kill_process(0x3FFFFFFF).error().code, ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(process_exists(0));
  EXPECT_TRUE(process_exists(current_process_id()));
}

TEST(Process, ConcurrentRunsKeepTheirOutputsApart) {
  TestMachine machine;
  machine.install_tool("ipconfig.exe");
  machine.script_tool("ipconfig.exe", {{"answers",
                                        {{{"match", "one"}, {"stdout", "1"}, {"stdout_repeat", 50000}},
                                         {{"match", "two"}, {"stdout", "2"}, {"stdout_repeat", 70000}}}}});
  std::vector<std::thread> threads;
  std::vector<ProcessOutput> outs(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      ProcessOptions options;
      options.program = "ipconfig.exe";
      options.args = {i % 2 ? "two" : "one"};
      outs[i] = run_ok(options);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(outs[i].stdout_text, std::string(i % 2 ? 70000 : 50000, i % 2 ? '2' : '1'));
  }
}

TEST(ParsePid, TakesOnlyAWholeDecimalNumber) {
  const std::vector<std::pair<std::string_view, std::optional<std::uint32_t>>> cases{
      {"12", 12u},
      {"0", 0u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"0x1", std::nullopt},
      {"1 ", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const auto& [text, pid] : cases) EXPECT_EQ(parse_pid(text), pid) << "'" << text << "'";
}

}  // namespace
}  // namespace mykestrix::platform
