// The time limit of run_process and the watched start, on real child processes.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace mykestrix::platform;
using mykestrix::test::read_file;
using mykestrix::test::TempDir;
using mykestrix::test::wait_until;

namespace {

TEST(ProcessLimits, ARunPastItsLimitEndsWithItsWholeTree) {
  TempDir dir("mk-limits");
  const fs::path pid_file = dir.path() / "grandchild.pid";
  ProcessOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "sleep 60 & echo $! > '" + pid_file.string() + "'; wait"};
  options.time_limit = 300ms;
  const auto started = std::chrono::steady_clock::now();
  auto out = run_process(options);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, ERROR_TIMEOUT);
  const std::string text = read_file(pid_file);
  ASSERT_FALSE(text.empty());
  const auto grandchild = static_cast<std::uint32_t>(std::stoul(text));
  EXPECT_TRUE(wait_until([&] { return !process_exists(grandchild); }, 3s)) << "the grandchild outlived the limit";
}

TEST(ProcessLimits, AWatchedChildIsReapedAndItsExitAndStderrSeen) {
  struct Seen {
    std::mutex mutex;
    std::optional<WatchedExit> exit;
  };
  auto seen = std::make_shared<Seen>();
  ProcessOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "echo refused >&2; exit 3"};
  auto child = spawn_watched(options, [seen](const WatchedExit& ended) {
    std::lock_guard lock(seen->mutex);
    seen->exit = ended;
  });
  ASSERT_TRUE(child) << child.error().display();
  EXPECT_NE(child->start_time, 0u);
  ASSERT_TRUE(wait_until(
      [&] {
        std::lock_guard lock(seen->mutex);
        return seen->exit.has_value();
      },
      5s));
  std::lock_guard lock(seen->mutex);
  EXPECT_EQ(seen->exit->exit_code, 3u);
  EXPECT_EQ(seen->exit->stderr_tail, "refused\n");
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(child->pid))) << "left as a zombie";
  EXPECT_FALSE(process_start_time(child->pid));
}

TEST(ProcessLimits, AStartTimeNamesOneProcess) {
  const auto mine = process_start_time(current_process_id());
  ASSERT_TRUE(mine);
  EXPECT_EQ(process_start_time(current_process_id()), mine);
  auto table = list_processes();
  ASSERT_TRUE(table);
  for (const auto& entry : *table) {
    if (entry.pid == current_process_id()) {
      EXPECT_EQ(entry.start_time, *mine);
    }
  }
  EXPECT_FALSE(process_start_time(0x3FFFFFF0u));
}

}  // namespace
