// The process manager's commands through mykestrix-invoke, on this machine's real processes:
// children the test starts, the real helper, taskkill as the recording fake or the shipped one.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "platform/process.h"
#include "platform/process_info.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"
#include "tests/support/invoke_run.h"
#include "tests/system/theme_icon.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;

json ok(json value) { return {{"ok", std::move(value)}}; }
json err(json value) { return {{"err", std::move(value)}}; }

// A child of the test, ended when the object goes.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    platform::ProcessOptions o;
    o.program = argv.front();
    o.args.assign(argv.begin() + 1, argv.end());
    auto pid = platform::spawn_detached(o);
    EXPECT_TRUE(pid) << (pid ? "" : pid.error().display());
    pid_ = pid ? *pid : 0;
    // The child may still be this program between its fork and its exec.
    EXPECT_TRUE(wait_until([this] {
      std::error_code ec;
      const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ec);
      return !ec && exe != platform::current_executable();
    })) << "the child did not start its program";
  }
  ~Child() {
    if (pid_ && platform::process_exists(pid_)) (void)platform::kill_process(pid_);
  }
  std::uint32_t pid() const { return pid_; }

 private:
  std::uint32_t pid_ = 0;
};

const json* find_pid(const json& processes, std::uint32_t pid) {
  for (const auto& p : processes)
    if (p["pid"] == pid) return &p;
  return nullptr;
}

std::string pid_args(std::uint32_t pid) { return json{{"pid", pid}}.dump(); }

TEST(Processes, DetailsOfAChildAndOfNoProcess) {
  TestMachine machine;
  Child child({"/bin/sleep", "30"});
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  auto run = invoke({{"get_process_details", pid_args(child.pid())},
                     {"get_process_details", pid_args(4000000000u)},
                     {"get_process_details", R"({"pid":-1})"}},
                    {{"XDG_DATA_DIRS", "/nonexistent"}});
  ASSERT_EQ(run.answers.size(), 3u) << run.err;
  const json& info = run.answers[0]["ok"];
  ASSERT_TRUE(info.is_object()) << run.answers[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : info.items()) keys.push_back(key);
  EXPECT_EQ(info["pid"], child.pid());
  EXPECT_EQ(info["name"], "sleep");
  EXPECT_EQ(info["cmd"], json::array({"/bin/sleep", "30"}));
  EXPECT_EQ(info["status"], "Sleeping");
  EXPECT_EQ(info["user"], "S-1-5-21-3623811015-3361044348-30300820-1001");
  EXPECT_TRUE(info["exe_path"].is_string() && info["exe_path"].get<std::string>().ends_with("/sleep")) << info;
  EXPECT_TRUE(info["parent_pid"].is_number()) << info;
  EXPECT_GT(info["memory_usage"].get<std::uint64_t>(), 0u);
  EXPECT_LE(info["start_time"].get<std::uint64_t>(), now + 2);
  EXPECT_GE(info["start_time"].get<std::uint64_t>(), now - 30);
  EXPECT_EQ(info["icon"], nullptr);  // no theme, no icon
  EXPECT_EQ(run.answers[1], err("Resource not found: Process with PID 4000000000 not found"));
  EXPECT_TRUE(run.answers[2].contains("err")) << run.answers[2];
}

TEST(Processes, TheListIsSortedAndABusyChildReadsItsShareOfTheMachine) {
  TestMachine machine;
  Child busy({"/bin/sh", "-c", "while :; do :; done"});
  Child idle({"/bin/sleep", "30"});
  ASSERT_TRUE(wait_until([&] { return platform::process_exists(busy.pid()); }));
  auto run = invoke({{"get_processes", "{}"}});
  ASSERT_EQ(run.answers.size(), 1u) << run.err;
  const json& list = run.answers[0]["ok"];
  ASSERT_TRUE(list.is_object()) << run.answers[0].dump().substr(0, 300);
  const json& processes = list["processes"];
  EXPECT_EQ(list["total_processes"], processes.size());
  EXPECT_EQ(list["total_threads"], processes.size());
  double previous = 1e9;
  for (const auto& p : processes) {
    if (p["cpu_usage"].is_null()) continue;
    EXPECT_LE(p["cpu_usage"].get<double>(), previous) << p["pid"];
    previous = p["cpu_usage"].get<double>();
  }
  const json* hot = find_pid(processes, busy.pid());
  const json* cold = find_pid(processes, idle.pid());
  ASSERT_TRUE(hot && cold);
  // One CPU busy out of all of them, with room for a loaded machine.
  const double share = 100.0 / platform::logical_cpu_count();
  EXPECT_GT((*hot)["cpu_usage"].get<double>(), share * 0.3) << *hot;
  EXPECT_LT((*hot)["cpu_usage"].get<double>(), share * 1.2) << *hot;
  EXPECT_LT((*cold)["cpu_usage"].get<double>(), share * 0.1) << *cold;
}

TEST(Processes, IconsComeFromTheThemeAndAreSharedByOneExecutable) {
  TestMachine machine;
  TempDir share("mk-icons");
  const auto pixels = write_theme_icon(share.path(), "sleep", 16, 40);
  write_theme_icon(share.path(), "sleep", 32, 90);  // the large icon is not taken while a small one exists
  Child first({"/bin/sleep", "30"});
  Child second({"/bin/sleep", "31"});
  auto run = invoke({{"get_process_details", pid_args(first.pid())}, {"get_processes", "{}"}},
                    {{"XDG_DATA_DIRS", "/nonexistent:" + share.path().string()}});
  ASSERT_EQ(run.answers.size(), 2u) << run.err;
  const std::string url = run.answers[0]["ok"]["icon"];
  const auto icon = decode_data_url(url);
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  EXPECT_EQ(icon.rgba, pixels);
  const json& processes = run.answers[1]["ok"]["processes"];
  for (auto pid : {first.pid(), second.pid()}) {
    const json* p = find_pid(processes, pid);
    ASSERT_TRUE(p) << pid;
    EXPECT_EQ((*p)["icon"], url) << pid;
  }
}

TEST(Processes, TheHelpersTokenIsNotShown) {
  TestMachine machine;
  auto run = invoke({{"start_privileged_helper", R"({"reason":"processes"})"}, {"get_processes", "{}"}});
  ASSERT_EQ(run.answers.size(), 2u) << run.err;
  // Processes end while the list is read (other tests run beside this one): the list is
  // still answered.
  ASSERT_TRUE(run.answers[1].contains("ok")) << run.answers[1];
  const json* helper = nullptr;
  for (const auto& p : run.answers[1]["ok"]["processes"])
    if (p["name"] == "mykestrix-service") helper = &p;
  ASSERT_TRUE(helper) << "no helper in the list";
  const auto cmd = (*helper)["cmd"].get<std::vector<std::string>>();
  auto token = std::find(cmd.begin(), cmd.end(), "--token");
  ASSERT_NE(token, cmd.end()) << (*helper)["cmd"];
  ASSERT_NE(token + 1, cmd.end());
  EXPECT_EQ(*(token + 1), "[redacted]");
}

TEST(KillProcess, TaskkillFirstThenTheHelper) {
  struct Case {
    const char* name;
    bool absent_pid;
    bool start_helper;
    std::size_t taskkill_calls;  // the application's and the helper's
    json expected;
  };
  const std::vector<Case> cases = {
      {"taskkill refuses, the helper ends it", false, true, 2, ok(true)},
      {"no such process: straight to the helper", true, true, 1, ok(true)},
      {"taskkill refuses and there is no helper", false, false, 1,
       err("PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine machine;
    machine.install_tool("taskkill.exe");
    // taskkill refuses the first call only, as it refuses another user's process.
    json answers = json::array();
    if (!c.absent_pid)
      answers.push_back(
          {{"times", 1}, {"stderr", "ERROR: The process with PID could not be terminated.\r\n"}, {"exit_code", 1}});
    machine.script_tool("taskkill.exe", {{"answers", answers}});
    Child child({"/bin/sleep", "30"});
    const std::uint32_t pid = c.absent_pid ? 4000000000u : child.pid();
    std::vector<std::pair<std::string, std::string>> commands;
    if (c.start_helper) commands.emplace_back("start_privileged_helper", R"({"reason":"end task"})");
    commands.emplace_back("kill_process", pid_args(pid));
    auto run = invoke(commands);
    ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
    EXPECT_EQ(run.answers.back(), c.expected);
    const auto calls = machine.tool_calls("taskkill.exe");
    ASSERT_EQ(calls.size(), c.taskkill_calls);
    for (const auto& call : calls) {
      EXPECT_EQ(call["argv"], json::array({call["argv"][0], "/PID", std::to_string(pid), "/F"}));
      EXPECT_EQ(call["creation_flags"], "0x08000000");
    }
    if (calls.size() == 2) {
      EXPECT_NE(calls[0]["ppid"], calls[1]["ppid"]) << "the second call is the helper's";
    }
  }
}

TEST(KillProcess, TheShippedTaskkillEndsARealChild) {
  TestMachine machine;
  machine.install_shipped_tool("taskkill.exe");
  Child child({"/bin/sleep", "30"});
  auto run = invoke({{"kill_process", pid_args(child.pid())}});
  ASSERT_EQ(run.answers.size(), 1u) << run.err;
  EXPECT_EQ(run.answers[0], ok(true));
  EXPECT_TRUE(wait_until([&] { return !platform::process_exists(child.pid()); })) << "the child still runs";
}

}  // namespace
}  // namespace mykestrix::test
