// The process utilities on real children, the real taskkill of the profile and the
// recording tool fake.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "gaming/launcher/process_utils.h"
#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;
using namespace mykestrix::gaming;
using namespace mykestrix::platform;
using mykestrix::AppResult;
using mykestrix::test::TestMachine;
using mykestrix::test::wait_until;

namespace {

class Children {
 public:
  explicit Children(const TestMachine& machine) : machine_(machine) {}
  ~Children() {
    for (std::uint32_t pid : pids_) (void)kill_process(pid);
  }
  // A child that sleeps up to 60 s under `name`.
  std::uint32_t start(const std::string& name) {
    const fs::path exe = machine_.drive_c() / "Games" / name;
    if (!fs::exists(exe)) {
      fs::create_directories(exe.parent_path());
      fs::copy_file("/bin/sleep", exe);
    }
    ProcessOptions options;
    options.program = exe.string();
    options.args = {"60"};
    auto pid = spawn_detached(options);
    EXPECT_TRUE(pid);
    if (!pid) return 0;
    pids_.push_back(*pid);
    EXPECT_TRUE(wait_until([&] {
      auto table = list_processes();
      return table &&
             std::any_of(table->begin(), table->end(), [&](auto& p) { return p.pid == *pid && p.name == name; });
    }));
    return *pid;
  }
  // A process ID no process has: a child that has ended.
  std::uint32_t gone() {
    ProcessOptions options;
    options.program = "/bin/true";
    auto pid = spawn_detached(options);
    EXPECT_TRUE(pid);
    EXPECT_TRUE(wait_until([&] { return !process_exists(*pid); }));
    return *pid;
  }

 private:
  const TestMachine& machine_;
  std::vector<std::uint32_t> pids_;
};

std::string error_text(const AppResult<void>& result) { return result ? "" : result.error().to_string(); }

TEST(ProcessPriority, ClassesReadBackAsNiceValues) {
  TestMachine machine;
  Children children(machine);
  const std::uint32_t pid = children.start("prio-game.exe");
  const bool may_raise = ::geteuid() == 0;
  struct Case {
    const char* name;
    int nice;
    bool raises;
  };
  const Case cases[] = {
      {"idle", 19, false},        {"BELOW_NORMAL", 10, false}, {"Normal", 0, true},
      {"above_normal", -5, true}, {"HIGH", -10, true},         {"realtime", -20, true},
  };
  for (const Case& c : cases) {
    if (c.raises && !may_raise) continue;  // raising needs the right to, as root has in CI
    ASSERT_TRUE(set_process_priority(pid, c.name)) << c.name << ": " << error_text(set_process_priority(pid, c.name));
    errno = 0;
    EXPECT_EQ(::getpriority(PRIO_PROCESS, pid), c.nice) << c.name;
  }
  EXPECT_EQ(error_text(set_process_priority(pid, "Turbo")), "Invalid input for priority: Invalid priority: Turbo");
  EXPECT_EQ(error_text(set_process_priority(children.gone(), "Turbo")),
            "Invalid input for priority: Invalid priority: Turbo")
      << "the name is checked before any process is opened";
  EXPECT_EQ(error_text(set_process_priority(children.gone(), "high")), "Failed to open process");
}

TEST(ProcessAffinity, MasksReadBackAndBadMasksFail) {
  TestMachine machine;
  Children children(machine);
  const std::uint32_t pid = children.start("affinity-game.exe");
  const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  ASSERT_GE(processors, 1);
  struct Case {
    const char* label;
    std::vector<std::uint32_t> cores;
    std::vector<int> expected;  // the processors the child may run on afterwards
  };
  std::vector<Case> cases = {{"first_core", {0}, {0}}, {"duplicates_and_beyond_64", {0, 0, 64, 99}, {0}}};
  if (processors >= 3) cases.push_back({"cores_0_and_2", {2, 0}, {0, 2}});
  for (const Case& c : cases) {
    ASSERT_TRUE(set_process_affinity(pid, c.cores))
        << c.label << ": " << error_text(set_process_affinity(pid, c.cores));
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(static_cast<pid_t>(pid), sizeof(set), &set), 0);
    std::vector<int> on;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &set)) on.push_back(cpu);
    EXPECT_EQ(on, c.expected) << c.label;
  }
  EXPECT_EQ(error_text(set_process_affinity(pid, {64, 70})), "Failed to set affinity") << "a mask of 0";
  if (processors < 64) {
    EXPECT_EQ(error_text(set_process_affinity(pid, {static_cast<std::uint32_t>(processors)})), "Failed to set affinity")
        << "a processor the machine lacks";
  }
  EXPECT_EQ(error_text(set_process_affinity(children.gone(), {})), "Invalid input for cores: No cores specified");
  EXPECT_EQ(error_text(set_process_affinity(children.gone(), {0})), "Failed to open process");
}

TEST(ProcessRunning, AnyListedIdIsRunning) {
  TestMachine machine;
  Children children(machine);
  EXPECT_TRUE(is_process_running(current_process_id()));
  EXPECT_TRUE(is_process_running(children.start("running-game.exe")));
  EXPECT_FALSE(is_process_running(children.gone()));
}

TEST(KillProcesses, EndsTheFirstProcessOfEachNameWithTaskkill) {
  TestMachine machine;
  machine.install_shipped_tool("taskkill.exe");
  Children children(machine);
  // A name of this test process's own, so tests beside it are never touched.
  const std::string stem = "dummy" + std::to_string(current_process_id());
  const std::uint32_t a = children.start(stem + ".exe");
  const std::uint32_t b = children.start(stem + ".exe");
  std::string upper = stem;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const auto killed = kill_processes({upper, stem + ".EXE", "no-such-game", ""});
  EXPECT_EQ(killed, (std::vector<std::string>{upper, stem + ".EXE"}))
      << "each request is tried against the same snapshot";
  EXPECT_TRUE(wait_until([&] { return !process_exists(a) || !process_exists(b); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(process_exists(a), process_exists(b)) << "exactly one of the two is ended";
  EXPECT_TRUE(kill_processes({}).empty());
}

TEST(KillProcesses, RunsTaskkillWithPidAndForceWithoutAWindow) {
  TestMachine machine;
  machine.install_tool("taskkill.exe");
  Children children(machine);
  const std::string name = "rec" + std::to_string(current_process_id()) + ".exe";
  const std::uint32_t pid = children.start(name);
  EXPECT_EQ(kill_processes({name}), std::vector<std::string>{name});
  const auto calls = machine.tool_calls("taskkill.exe");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["argv"], (nlohmann::json{"taskkill", "/PID", std::to_string(pid), "/F"})) << calls[0];
  EXPECT_EQ(calls[0]["creation_flags"], "0x08000000");
}

TEST(ExtractExeIcon, QuotesThePathAsOneLiteral) {
  struct Case {
    const char* label;
    std::string path;
    std::string literal;
  };
  const Case cases[] = {
      {"plain", "C:\\Games\\a.exe", "'C:\\Games\\a.exe'"},
      {"single_quote", "C:\\Games\\it's.exe", "'C:\\Games\\it''s.exe'"},
      {"typographic_quote", "C:\\Games\\it\xE2\x80\x99s.exe", "'C:\\Games\\it\xE2\x80\x99\xE2\x80\x99s.exe'"},
      {"all_four_typographic_quotes", "\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9A\xE2\x80\x9B",
       "'\xE2\x80\x98\xE2\x80\x98\xE2\x80\x99\xE2\x80\x99\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B'"},
      {"dollar_and_double_quote_unchanged", "C:\\$(calc)\\\"x\".exe", "'C:\\$(calc)\\\"x\".exe'"},
      {"escape_attempt", "C:\\x\xE2\x80\x99);calc;(\xE2\x80\x99.exe",
       "'C:\\x\xE2\x80\x99\xE2\x80\x99);calc;(\xE2\x80\x99\xE2\x80\x99.exe'"},
  };
  TestMachine machine;
  machine.install_tool("powershell.exe");
  machine.script_tool("powershell.exe", {{"answers", {{{"stdout", "  iVBORw0KGgo=\r\n"}}}}});
  for (const Case& c : cases) {
    auto icon = extract_exe_icon(c.path);
    ASSERT_TRUE(icon) << c.label << ": " << icon.error().to_string();
    EXPECT_EQ(*icon, "data:image/png;base64,iVBORw0KGgo=") << c.label;
    const auto call = machine.tool_calls("powershell.exe").back();
    const std::string script = call["argv"][3];
    EXPECT_EQ(call["argv"][1], "-NoProfile");
    EXPECT_EQ(call["argv"][2], "-Command");
    EXPECT_EQ(call["creation_flags"], "0x08000000");
    EXPECT_EQ(script, "Add-Type -AssemblyName System.Drawing\n$icon = [System.Drawing.Icon]::ExtractAssociatedIcon(" +
                          c.literal +
                          ")\nif ($icon) {\n$bitmap = $icon.ToBitmap()\n$ms = New-Object System.IO.MemoryStream\n"
                          "$bitmap.Save($ms, [System.Drawing.Imaging.ImageFormat]::Png)\n$bytes = $ms.ToArray()\n"
                          "$base64 = [Convert]::ToBase64String($bytes)\nWrite-Output $base64\n$ms.Dispose()\n"
                          "$bitmap.Dispose()\n$icon.Dispose()\n}")
        << c.label;
  }
}

TEST(ExtractExeIcon, FailuresAnswerTheirTexts) {
  struct Case {
    const char* label;
    nlohmann::json answer;
  };
  const Case cases[] = {
      {"script_fails", {{"stdout", "iVBORw0KGgo="}, {"exit_code", 1}}},
      {"prints_nothing", {{"stdout", " \r\n"}}},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    machine.install_tool("powershell.exe");
    machine.script_tool("powershell.exe", {{"answers", {c.answer}}});
    auto icon = extract_exe_icon("C:\\a.exe");
    ASSERT_FALSE(icon) << c.label;
    EXPECT_EQ(icon.error().to_string(), "Failed to extract icon") << c.label;
  }
  TestMachine without;
  auto icon = extract_exe_icon("C:\\a.exe");
  ASSERT_FALSE(icon);
  EXPECT_TRUE(icon.error().to_string().starts_with("Failed to run PowerShell: ")) << icon.error().to_string();
}

// What `find -L` lists as files below the folder, added up.
std::uint64_t find_sum(const fs::path& folder) {
  ProcessOptions options;
  options.program = "/usr/bin/find";
  options.args = {"-L", folder.string(), "-type", "f", "-printf", "%s\\n"};
  auto out = run_process(options);
  EXPECT_TRUE(out);
  std::uint64_t total = 0;
  std::size_t start = 0;
  const std::string& text = out ? out->stdout_text : std::string();
  while (start < text.size()) {
    auto end = text.find('\n', start);
    total += std::strtoull(text.substr(start, end - start).c_str(), nullptr, 10);
    start = end + 1;
  }
  return total;
}

TEST(FolderSize, AddsWhatFindListsAndEndsOnALinkLoop) {
  TestMachine machine;
  const fs::path game = machine.drive_c() / "Games" / "Big";
  machine.write_file("drives/c/Games/Big/a.bin", std::string(1000, 'a'));
  machine.write_file("drives/c/Games/Big/sub/b.bin", std::string(250, 'b'));
  machine.write_file("drives/c/Games/Big/sub/deeper/c.bin", std::string(7, 'c'));
  machine.write_file("drives/c/Shared/d.bin", std::string(40, 'd'));
  machine.write_file("drives/c/Shared/e.bin", std::string(3, 'e'));
  fs::create_directory_symlink(machine.drive_c() / "Shared", game / "shared_link");
  fs::create_symlink(machine.drive_c() / "Shared" / "d.bin", game / "file_link");
  fs::create_directory_symlink(game, game / "sub" / "deeper" / "loop");
  fs::create_symlink(game / "nowhere", game / "dangling");

  auto size = get_folder_size("C:\\Games\\Big");
  ASSERT_TRUE(size) << size.error().to_string();
  EXPECT_EQ(*size, 1000u + 250 + 7 + 40 + 3 + 40);
  EXPECT_EQ(*size, find_sum(game));

  // Hard links count each time they are met, as two links to one file do; a pipe, a name
  // that is not UTF-8 and a folder without read permission behave as find sees them.
  fs::create_hard_link(game / "a.bin", game / "sub" / "a_again.bin");
  ASSERT_EQ(::mkfifo((game / "pipe").c_str(), 0600), 0);
  machine.write_file("drives/c/Games/Big/sub/\xff\xfe.bin", std::string(11, 'x'));
  EXPECT_EQ(get_folder_size("C:\\Games\\Big").value(), 1000u + 250 + 7 + 40 + 3 + 40 + 1000 + 11);
  EXPECT_EQ(get_folder_size("C:\\Games\\Big").value(), find_sum(game));

  struct Case {
    const char* label;
    std::string path;
    std::string answer;
  };
  fs::create_directories(machine.drive_c() / "Games" / "Empty");
  const Case cases[] = {
      {"a_file", "C:\\Games\\Big\\a.bin", "0"},
      {"an_empty_folder", "C:\\Games\\Empty", "0"},
      {"a_missing_path", "C:\\Games\\Missing", "Path not found: C:\\Games\\Missing"},
  };
  for (const Case& c : cases) {
    auto answer = get_folder_size(c.path);
    EXPECT_EQ(answer ? std::to_string(*answer) : answer.error().to_string(), c.answer) << c.label;
  }
}

// A tree deeper than the descriptors the process may open is still counted whole: the walk
// holds one descriptor per folder it is inside and goes on by path when they run out.
TEST(FolderSize, ATreeDeeperThanTheOpenFileLimitCountsWhole) {
  TestMachine machine;
  fs::path deep = machine.drive_c() / "Deep";
  std::uint64_t expected = 0;
  for (int level = 0; level < 60; ++level) {
    deep /= "d" + std::to_string(level);
    fs::create_directories(deep);
    std::ofstream(deep / "f.bin", std::ios::binary) << std::string(static_cast<std::size_t>(level + 1), 'z');
    expected += static_cast<std::uint64_t>(level + 1);
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Room for what is open now and a few more: far fewer than the 60 levels.
  int open_now = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++open_now;
  }
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(open_now + 8);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const std::uint64_t size = calculate_folder_size(machine.drive_c() / "Deep");
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(size, expected);
}

}  // namespace
