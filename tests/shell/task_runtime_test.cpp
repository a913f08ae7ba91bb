// The task runtime keeps its threads when a task throws, and says so in the log.
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/log/log.h"
#include "platform/shell/task_runtime.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::shell {
namespace {

TEST(TaskRuntime, ATaskThatThrowsIsLoggedAndTheNextTaskStillRuns) {
  struct Case {
    const char* name;
    std::function<void()> task;
    std::string record;
  };
  const Case cases[] = {
      {"an exception", [] { throw std::runtime_error("the disk went away"); },
       "[mykestrix_shell::runtime][ERROR] a task failed: the disk went away"},
      {"something else", [] { throw 7; },
       "[mykestrix_shell::runtime][ERROR] a task failed with an error that is not an exception"},
  };
  for (const auto& c : cases) {
    test::TempDir dir("mk-runtime");
    const int owner = 0;
    log::Settings settings;
    settings.targets.push_back({log::Target::Kind::Folder, "runtime", dir.path()});
    auto opened = log::open(settings, &owner);
    ASSERT_TRUE(opened) << opened.error();

    auto runtime = make_task_runtime(1, 1);
    std::atomic<bool> next_ran{false};
    runtime->spawn(c.task);
    runtime->spawn([&] { next_ran = true; });
    runtime->shutdown();  // waits for both
    log::close(&owner);

    EXPECT_TRUE(next_ran) << c.name;
    const std::string text = test::read_file(dir.path() / "runtime.log");
    EXPECT_NE(text.find(c.record), std::string::npos) << c.name << ": the log holds\n" << text;
  }
}

}  // namespace
}  // namespace mykestrix::shell
