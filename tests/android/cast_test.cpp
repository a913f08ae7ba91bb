// Starting, watching and stopping a cast with real child processes: the recording tool fake
// or a small script as kxmirror.exe, the shipped taskkill, and the real kxmirror.
#include <gtest/gtest.h>

#include <fstream>

#include "android/cast_launch.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

using namespace std::chrono_literals;

namespace mykestrix::android {
using json = nlohmann::json;
namespace {

using test::TestMachine;
using test::wait_until;

bool reaped(std::uint32_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

class Cast : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::unset_env("ADB");
    fs::create_directories(client_dir_);
    std::ofstream(client_dir_ / "kxmirror-server") << "server";
    machine_.install_shipped_tool("taskkill.exe");
  }
  void TearDown() override {
    for (std::uint32_t pid : started_) (void)platform::kill_process(pid);
  }

  void install_fake_client(json answer) {
    machine_.install_tool("kxmirror.exe", client_dir_);
    machine_.script_tool("kxmirror.exe",
                         {{"record_env", {"KXMIRROR_SERVER_PATH", "ADB"}}, {"answers", json::array({answer})}});
  }
  // A client that starts a child of its own and waits for it.
  void install_script_client() {
    const fs::path file = client_dir_ / "kxmirror.exe";
    std::ofstream(file) << "#!/bin/sh\nsleep 60 &\necho $! > child.pid\nwait\n";
    fs::permissions(file, fs::perms::owner_all);
  }
  std::uint32_t start(json options) {
    auto read = read_cast_options(options);
    EXPECT_TRUE(read);
    auto pid = launch_mirror_client(resources_.path(), *read, state_);
    EXPECT_TRUE(pid) << pid.error().to_string();
    if (!pid) return 0;
    started_.push_back(*pid);
    return *pid;
  }

  TestMachine machine_;
  test::TempDir resources_{"mk-android-cast"};
  fs::path client_dir_ = resources_.path() / "tools" / "kxmirror";
  CastState state_;
  std::vector<std::uint32_t> started_;
};

TEST_F(Cast, TheClientStartsHiddenInItsFolderWithTheServerAndAdbNamed) {
  std::ofstream(client_dir_ / "adb.exe") << "adb";
  install_fake_client({{"sleep_ms", 1000}});
  const std::uint32_t pid = start({{"serial", "R1"}});
  ASSERT_TRUE(wait_until([&] { return machine_.tool_calls("kxmirror.exe").size() == 1; }, 10s));
  const json call = machine_.tool_calls("kxmirror.exe")[0];
  EXPECT_EQ(call["pid"], pid);
  EXPECT_EQ(call["ppid"], platform::current_process_id()) << "the application is the client's parent";
  EXPECT_EQ(call["argv"], json::array({(client_dir_ / "kxmirror.exe").string(), "-s", "R1", "-m", "1920", "-b", "8M",
                                       "--max-fps", "60", "-w"}));
  EXPECT_EQ(fs::path(call["cwd"].get<std::string>()), client_dir_);
  EXPECT_EQ(call["env"]["KXMIRROR_SERVER_PATH"], (client_dir_ / "kxmirror-server").string());
  EXPECT_EQ(call["env"]["ADB"], (client_dir_ / "adb.exe").string());
  EXPECT_EQ(call["creation_flags"], "0x08000000");

  EXPECT_EQ(cast_status_json(get_cast_status(state_)).dump(), R"({"running":true,"pid":)" + std::to_string(pid) + "}");
  auto again = launch_mirror_client(resources_.path(), CastOptions{}, state_);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().to_string(), "Cast is already running (PID " + std::to_string(pid) + ")");

  // It ends by itself: reaped, and the status turns false at the next look.
  EXPECT_TRUE(wait_until([&] { return reaped(pid); }, 3s)) << "the ended client is left as a zombie";
  EXPECT_EQ(cast_status_json(get_cast_status(state_)).dump(), R"({"running":false,"pid":null})");
  const std::uint32_t next = start({{"serial", "R1"}});
  EXPECT_NE(next, 0u);
}

TEST_F(Cast, StopEndsTheClientAndItsChild) {
  install_script_client();
  const std::uint32_t pid = start({{"serial", "R1"}});
  ASSERT_TRUE(wait_until([&] { return !test::read_file(client_dir_ / "child.pid").empty(); }, 10s));
  const auto child = static_cast<std::uint32_t>(std::stoul(test::read_file(client_dir_ / "child.pid")));
  started_.push_back(child);
  auto stopped = stop_cast(state_, std::nullopt);
  ASSERT_TRUE(stopped) << stopped.error().to_string();
  EXPECT_EQ(*stopped, "Cast stopped (PID " + std::to_string(pid) + ")");
  EXPECT_TRUE(wait_until([&] { return reaped(pid) && !platform::process_exists(child); }, 3s));
  EXPECT_FALSE(get_cast_status(state_).running);
  EXPECT_EQ(*stop_cast(state_, std::nullopt), "No active cast found");
}

TEST_F(Cast, AProcessThatTookTheOldPidIsNotTheCast) {
  platform::ProcessOptions sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.args = {"30"};
  auto other = platform::spawn_detached(sleeper);
  ASSERT_TRUE(other);
  started_.push_back(*other);
  ASSERT_TRUE(wait_until([&] { return platform::process_start_time(*other).has_value(); }));
  const std::uint64_t started = *platform::process_start_time(*other);

  state_.set({*other, started + 1});
  EXPECT_FALSE(get_cast_status(state_).running) << "an unrelated process with the cast's old pid";
  EXPECT_FALSE(state_.query()) << "the ended cast is forgotten";
  state_.set({*other, started});
  EXPECT_TRUE(get_cast_status(state_).running);
}

TEST_F(Cast, AFailingTaskkillKeepsTheCast) {
  install_fake_client({{"sleep_ms", 30'000}});
  machine_.install_tool("taskkill.exe");
  machine_.script_tool("taskkill.exe", {{"answers", json::array({{{"stdout",
                                                                   "ERROR: The process cannot be "
                                                                   "terminated.\n"},
                                                                  {"stderr", " Reason: Access is denied.\n"},
                                                                  {"exit_code", 1}}})}});
  const std::uint32_t pid = start({{"serial", "R1"}});
  auto stopped = stop_cast(state_, pid);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().to_string(),
            "Failed to stop cast: ERROR: The process cannot be terminated.Reason: Access is denied.");
  EXPECT_EQ(get_cast_status(state_).pid, pid);
  const auto kill = machine_.tool_calls("taskkill.exe");
  ASSERT_EQ(kill.size(), 1u);
  EXPECT_EQ(kill[0]["argv"], json::array({"taskkill", "/F", "/T", "/PID", std::to_string(pid)}));
}

TEST_F(Cast, NamedPidsThatNoProcessHasAreNoCast) {
  install_fake_client({{"sleep_ms", 30'000}});
  const std::uint32_t pid = start({{"serial", "R1"}});
  auto other = stop_cast(state_, 0x3FFFFFF0u);
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, "No active cast found");
  EXPECT_EQ(get_cast_status(state_).pid, pid) << "another pid leaves the stored cast alone";
}

TEST_F(Cast, AMissingServerFileStartsNothing) {
  install_fake_client({});
  fs::remove(client_dir_ / "kxmirror-server");
  auto pid = launch_mirror_client(resources_.path(), CastOptions{}, state_);
  ASSERT_FALSE(pid);
  EXPECT_EQ(pid.error().to_string(), "Resource not found: kxmirror-server");
  EXPECT_TRUE(machine_.tool_calls("kxmirror.exe").empty());
}

TEST(RealMirrorClient, RefusesStayAwakeWithoutControlSoViewOnlyLeavesItOut) {
  platform::ProcessOptions refused;
  refused.program = MK_KXMIRROR;
  refused.args = {"-s", "R1", "-w", "-n"};
  refused.time_limit = 10s;
  auto out = platform::run_process(refused);
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_EQ(out->exit_code, 1u) << out->stderr_text;

  CastOptions view_only;
  view_only.serial = "R1";
  view_only.no_control = true;
  const auto args = mirror_client_args(view_only);
  EXPECT_EQ(std::count(args.begin(), args.end(), "-w"), 0);
  EXPECT_EQ(std::count(args.begin(), args.end(), "-n"), 1);
}

}  // namespace
}  // namespace mykestrix::android
