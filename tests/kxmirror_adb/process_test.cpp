// Child processes with real children: pipes, exit codes, observer, interruption.

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.h"
#include "util/intr.h"
#include "util/net.h"
#include "util/process.h"
#include "util/process_intr.h"

namespace {

using namespace kxmirror;
using clock_type = std::chrono::steady_clock;

std::string read_output(const char* const argv[], vl_exit_code* code) {
  vl_pid pid;
  vl_pipe out;
  EXPECT_EQ(vl_process_execute_p(argv, &pid, 0, nullptr, &out, nullptr), VL_PROCESS_SUCCESS);
  char buf[4096];
  ssize_t r = vl_pipe_read_all(out, buf, sizeof(buf));
  vl_pipe_close(out);
  *code = vl_process_wait(pid, true);
  return std::string(buf, r > 0 ? static_cast<std::size_t>(r) : 0);
}

TEST(Process, ReadsTheChildOutputAndItsExitCode) {
  const char* argv[] = {"sh", "-c", "printf 'hello world'; exit 3", nullptr};
  vl_exit_code code;
  EXPECT_EQ(read_output(argv, &code), "hello world");
  EXPECT_EQ(code, 3u);
}

TEST(Process, ArgumentsReachTheChildUnsplit) {
  const char* argv[] = {"printf", "%s|", "a b", "", "c\"d\\", nullptr};
  vl_exit_code code;
  EXPECT_EQ(read_output(argv, &code), "a b||c\"d\\|");
  EXPECT_EQ(code, 0u);
}

TEST(Process, MissingProgramIsReportedAsSuch) {
  const char* argv[] = {"/nonexistent/kxmirror-no-such-adb", "devices", nullptr};
  vl_pid pid;
  EXPECT_EQ(vl_process_execute(argv, &pid, 0), VL_PROCESS_ERROR_MISSING_BINARY);
  EXPECT_TRUE(kxtest::child_pids().empty());
}

// The descriptors of this process that are sockets.
std::set<std::string> own_socket_descriptors() {
  std::set<std::string> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (!ec && target.starts_with("socket:")) {
      fds.insert(entry.path().filename().string());
    }
  }
  return fds;
}

TEST(Process, ChildInheritsNoSocketAndNoPipeOfOurs) {
  net_init();
  std::set<std::string> before = own_socket_descriptors();
  vl_socket s = net_socket();
  ASSERT_NE(s, nullptr);
  std::string socket_fd;
  for (const std::string& fd : own_socket_descriptors()) {
    if (!before.count(fd)) {
      socket_fd = fd;
    }
  }
  ASSERT_FALSE(socket_fd.empty()) << "the socket's descriptor was not found";
  // The shell lists its own descriptors (ls would show the one it opens to read the folder).
  const char* argv[] = {"sh", "-c", "ls /proc/$$/fd", nullptr};
  vl_exit_code code;
  std::istringstream fds(read_output(argv, &code));
  net_close(s);
  std::set<std::string> seen;
  for (std::string fd; fds >> fd;) {
    seen.insert(fd);
  }
  EXPECT_TRUE(seen.count("1"));
  EXPECT_FALSE(seen.count(socket_fd)) << "the socket leaked into the child";
}

TEST(Process, StandardInputOfTheChildIsEmpty) {
  const char* argv[] = {"cat", nullptr};
  vl_exit_code code;
  EXPECT_EQ(read_output(argv, &code), "");
  EXPECT_EQ(code, 0u);
}

TEST(Process, TerminatedChildReportsOne) {
  const char* argv[] = {"sleep", "30", nullptr};
  vl_pid pid;
  ASSERT_EQ(vl_process_execute(argv, &pid, 0), VL_PROCESS_SUCCESS);
  EXPECT_TRUE(vl_process_terminate(pid));
  EXPECT_EQ(vl_process_wait(pid, true), 1u);
  EXPECT_TRUE(kxtest::child_pids().empty());
}

TEST(Process, WaitWithoutReleaseKeepsTheHandle) {
  const char* argv[] = {"sh", "-c", "exit 5", nullptr};
  vl_pid pid;
  ASSERT_EQ(vl_process_execute(argv, &pid, 0), VL_PROCESS_SUCCESS);
  EXPECT_EQ(vl_process_wait(pid, false), 5u);
  // Still ours: waiting again gives the same code, and terminating it is harmless.
  EXPECT_EQ(vl_process_wait(pid, false), 5u);
  vl_process_terminate(pid);
  vl_process_close(pid);
  EXPECT_TRUE(kxtest::child_pids().empty());
}

struct listener_state {
  std::atomic<int> calls{0};
};

void count_call(void* data) { static_cast<listener_state*>(data)->calls++; }

TEST(ProcessObserver, WakesBeforeTheDeadlineWhenTheProcessEnds) {
  const char* argv[] = {"sleep", "0.2", nullptr};
  vl_pid pid;
  ASSERT_EQ(vl_process_execute(argv, &pid, 0), VL_PROCESS_SUCCESS);
  listener_state state;
  vl_process_listener listener = {count_call};
  vl_process_observer observer;
  ASSERT_TRUE(vl_process_observer_init(&observer, pid, &listener, &state));
  auto t0 = clock_type::now();
  EXPECT_TRUE(vl_process_observer_timedwait(&observer, vl_tick_now() + VL_TICK_FROM_SEC(10)));
  EXPECT_LT(clock_type::now() - t0, std::chrono::seconds(5));
  vl_process_observer_join(&observer);
  vl_process_observer_destroy(&observer);
  EXPECT_EQ(state.calls.load(), 1);
  vl_process_close(pid);
}

TEST(ProcessObserver, TimesOutWhileTheProcessRuns) {
  const char* argv[] = {"sleep", "30", nullptr};
  vl_pid pid;
  ASSERT_EQ(vl_process_execute(argv, &pid, 0), VL_PROCESS_SUCCESS);
  listener_state state;
  vl_process_listener listener = {count_call};
  vl_process_observer observer;
  ASSERT_TRUE(vl_process_observer_init(&observer, pid, &listener, &state));
  EXPECT_FALSE(vl_process_observer_timedwait(&observer, vl_tick_now() + VL_TICK_FROM_MS(100)));
  vl_process_terminate(pid);
  EXPECT_TRUE(vl_process_observer_timedwait(&observer, vl_tick_now() + VL_TICK_FROM_SEC(10)));
  vl_process_observer_join(&observer);
  vl_process_observer_destroy(&observer);
  vl_process_close(pid);
  EXPECT_EQ(state.calls.load(), 1);
  EXPECT_TRUE(kxtest::child_pids().empty());
}

TEST(Interruptor, BreaksABlockedPipeReadWithinASecond) {
  const char* argv[] = {"sleep", "30", nullptr};
  vl_pid pid;
  vl_pipe out;
  ASSERT_EQ(vl_process_execute_p(argv, &pid, 0, nullptr, &out, nullptr), VL_PROCESS_SUCCESS);
  vl_intr intr;
  vl_intr_init(&intr);
  std::thread interrupter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vl_intr_interrupt(&intr);
  });
  auto t0 = clock_type::now();
  char buf[16];
  ssize_t r = vl_pipe_read_all_intr(&intr, pid, out, buf, sizeof(buf));
  auto took = clock_type::now() - t0;
  interrupter.join();
  EXPECT_LE(r, 0);
  EXPECT_LT(took, std::chrono::seconds(1));
  vl_pipe_close(out);
  EXPECT_EQ(vl_process_wait(pid, true), 1u);
  EXPECT_TRUE(kxtest::child_pids().empty());
  vl_intr_destroy(&intr);
}

TEST(Interruptor, OnceTriggeredRefusesToRegisterAndReadsFailAtOnce) {
  vl_intr intr;
  vl_intr_init(&intr);
  vl_intr_interrupt(&intr);
  EXPECT_FALSE(vl_intr_set_process(&intr, 1));
  EXPECT_FALSE(vl_intr_set_socket(&intr, nullptr));
  EXPECT_TRUE(vl_intr_is_interrupted(&intr));

  const char* argv[] = {"sleep", "30", nullptr};
  vl_pid pid;
  vl_pipe out;
  ASSERT_EQ(vl_process_execute_p(argv, &pid, 0, nullptr, &out, nullptr), VL_PROCESS_SUCCESS);
  char buf[4];
  EXPECT_EQ(vl_pipe_read_all_intr(&intr, pid, out, buf, sizeof(buf)), -1);
  vl_pipe_close(out);
  vl_process_terminate(pid);
  vl_process_close(pid);
  vl_intr_destroy(&intr);
}

}  // namespace
