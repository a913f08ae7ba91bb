// A command body that throws, sync or async, is answered with the failure text and logged
// with its command name, through the real invoke path.
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "platform/shell/plugins/log_plugin.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::commands {
namespace {

using namespace std::chrono_literals;
namespace sl = mykestrix::log;

std::shared_ptr<CommandRegistry> throwing_commands() {
  auto registry = std::make_shared<CommandRegistry>();
  auto throws = [](shell::Invoke&) { throw std::runtime_error("disk on fire"); };
  auto throws_other = [](shell::Invoke&) { throw 42; };
  const CommandEntry table[] = {
      {"sync_throws", Mode::Sync, throws},
      {"async_throws", Mode::Async, throws},
      {"async_throws_other", Mode::Async, throws_other},
      {"async_answers_then_throws", Mode::Async,
       [](shell::Invoke& call) {
         call.resolve("done");
         throw std::runtime_error("late");
       }},
  };
  EXPECT_TRUE(registry->add(table));
  return registry;
}

TEST(CommandBoundary, AThrowingBodyOfEitherKindIsAnsweredAndLogged) {
  test::TempDir logs("mk-boundary-log");
  shell::test::SessionOptions options;
  options.configure = [&](shell::Builder& builder) {
    sl::Settings settings;
    settings.targets = {sl::Target{sl::Target::Kind::Folder, "capture", logs.path()}};
    settings.level = sl::Level::Debug;
    builder.plugin(std::make_unique<shell::log_plugin::LogPlugin>(settings));
    builder.invoke_handler(make_invoke_handler(throwing_commands()));
  };
  auto session = shell::test::start_session(std::move(options));
  ASSERT_NE(session, nullptr);

  struct Case {
    std::string name;
    std::string command;
    bool ok;
    std::string answer;
    std::string logged;  // the log record's text; empty: none
  };
  const std::vector<Case> cases{
      {"sync body", "sync_throws", false, "command sync_throws failed: disk on fire",
       "command sync_throws failed: disk on fire"},
      {"async body", "async_throws", false, "command async_throws failed: disk on fire",
       "command async_throws failed: disk on fire"},
      {"async body throwing a non-exception", "async_throws_other", false, "command async_throws_other failed",
       "command async_throws_other failed"},
      {"async body that answered first keeps its answer", "async_answers_then_throws", true, "done",
       "command async_answers_then_throws failed: late"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = session->invoke("main", c.command, nlohmann::json::object(), 10s);
    ASSERT_TRUE(answer.has_value()) << "no answer within 10 s";
    EXPECT_EQ(answer->ok, c.ok);
    EXPECT_EQ(answer->value, c.answer);
  }

  // The record of a body that answered first is written after its answer: wait for it,
  // within a bound.
  auto records_ending_with = [&](const std::string& tail) {
    sl::flush();
    std::ifstream in(logs.path() / "capture.log");
    std::size_t found = 0;
    for (std::string line; std::getline(in, line);) found += line.ends_with(tail);
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tail = "[mykestrix_lib::commands][ERROR] " + c.logged;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (records_ending_with(tail) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(records_ending_with(tail), 1u) << "expected one record ending with: " << tail;
  }
}

}  // namespace
}  // namespace mykestrix::commands
