// The shell core on Windows under the headless host, against the system itself: threads
// with a stack of their own size, the store in the real AppData folder, dialog answers
// queued where MYKESTRIX_DIALOGS points, events to the windows, and commands of the table
// (the dispatcher's own and a ported module's) through the invoke path.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "app/app_commands.h"
#include "commands/dispatcher.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shell/big_stack_thread.h"
#include "platform/shell/plugins/dialog_plugin.h"
#include "platform/shell/plugins/event_plugin.h"
#include "platform/shell/plugins/store.h"
#include "privileged/client/manager.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_stand_ins.h"

namespace mykestrix::shell::test {
namespace {

using namespace std::chrono_literals;

Capability grants_for(std::vector<std::string> windows, const std::string& plugin,
                      std::initializer_list<const char*> commands) {
  Capability c{plugin, "", std::move(windows), {}};
  for (const char* cmd : commands) c.permissions.push_back(Permission{plugin + ":allow-" + cmd, {}, {}});
  return c;
}

// Uses about `bytes` of the stack in frames of 64 KiB, so the guard page is met on the way.
std::size_t use_stack(std::size_t bytes) {
  volatile unsigned char frame[64 * 1024];
  frame[0] = static_cast<unsigned char>(bytes);
  frame[sizeof(frame) - 1] = 1;
  if (bytes <= sizeof(frame)) return frame[0] + frame[sizeof(frame) - 1];
  return use_stack(bytes - sizeof(frame)) + frame[sizeof(frame) - 1];
}

TEST(WindowsBigStackThread, TheBodyGetsTheStackAskedForAndAThrowIsAFailure) {
  // Six MiB overflows the one MiB a Windows thread is given by default.
  std::atomic<bool> ran{false};
  auto deep = run_on_thread_with_stack(8u << 20, "deep", [&] {
    ran = use_stack(6u << 20) > 0;
  });
  ASSERT_TRUE(deep.has_value()) << deep.error().message;
  EXPECT_TRUE(ran);

  auto thrown = run_on_thread_with_stack(1u << 20, "thrower", [] { throw std::runtime_error("the set-up broke"); });
  ASSERT_FALSE(thrown.has_value());
  EXPECT_EQ(thrown.error().kind, ThreadFailure::Kind::Panicked);
  EXPECT_EQ(thrown.error().message, "the set-up broke");
}

// A store file of this process alone in the shared AppData folder of the wine prefix.
class WindowsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "windows-core-test-" + std::to_string(platform::current_process_id()) + ".json";
    file_ = platform::to_native(platform::known_folder(platform::KnownFolder::AppData)) / name_;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
  }

  std::unique_ptr<headless::HeadlessSession> session() {
    SessionOptions options;
    options.context = test_context({window_config("main")},
                                   {grants_for({"main"}, "store", {"load", "get", "set", "save"})});
    options.configure = [](Builder& b) { b.plugin(std::make_unique<store::StorePlugin>()); };
    return start_session(std::move(options));
  }

  std::string name_;
  std::filesystem::path file_;
};

TEST_F(WindowsStore, ASavedValueIsInTheAppDataFileAndTheNextRunReadsIt) {
  {
    auto s = session();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->invoke("main", "plugin:store|load", {{"path", name_}})->ok);
    ASSERT_TRUE(s->invoke("main", "plugin:store|set", {{"path", name_}, {"key", "theme"}, {"value", "dark"}})->ok);
    auto saved = s->invoke("main", "plugin:store|save", {{"path", name_}});
    ASSERT_TRUE(saved && saved->ok) << (saved ? saved->value.dump() : "no answer");
  }
  ASSERT_TRUE(std::filesystem::is_regular_file(file_)) << file_;
  auto bytes = mykestrix::test::read_file(file_);
  auto stored = nlohmann::json::parse(bytes, nullptr, false);
  ASSERT_FALSE(stored.is_discarded()) << bytes;
  EXPECT_EQ(stored.value("theme", ""), "dark");

  auto s = session();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->invoke("main", "plugin:store|load", {{"path", name_}})->ok);
  auto got = s->invoke("main", "plugin:store|get", {{"path", name_}, {"key", "theme"}});
  ASSERT_TRUE(got && got->ok);
  EXPECT_EQ(got->value, nlohmann::json::array({"dark", true}));
}

// MYKESTRIX_DIALOGS for the life of the object, unset again afterwards.
struct DialogFolderVariable {
  explicit DialogFolderVariable(const std::filesystem::path& folder) {
    platform::set_env("MYKESTRIX_DIALOGS", folder.string());
  }
  ~DialogFolderVariable() { platform::unset_env("MYKESTRIX_DIALOGS"); }
};

std::unique_ptr<headless::HeadlessSession> dialog_session() {
  SessionOptions options;
  options.context = test_context({window_config("main")}, {grants_for({"main"}, "dialog", {"confirm", "open"})});
  options.configure = [](Builder& b) { b.plugin(std::make_unique<dialog_plugin::DialogPlugin>()); };
  return start_session(std::move(options));
}

TEST(WindowsHeadlessDialogs, AnswersComeFromTheFolderTheVariableNamesElseDialogsAreCancelled) {
  mykestrix::test::TempDir queue("mk-dialogs");
  {
    std::ofstream(queue.path() / "001.json") << R"({"kind":"confirm","answer":true})";
    std::ofstream(queue.path() / "002.json") << R"({"kind":"open","answer":"C:\\Users\\Public\\Backup"})";
  }
  {
    DialogFolderVariable variable(queue.path());
    auto s = dialog_session();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->invoke("main", "plugin:dialog|confirm", {{"message", "Sure?"}})->value, true);
    EXPECT_EQ(s->invoke("main", "plugin:dialog|open", {{"directory", true}})->value, "C:\\Users\\Public\\Backup");
    EXPECT_TRUE(std::filesystem::is_empty(queue.path())) << "used answers are removed";
  }
  std::ofstream(queue.path() / "003.json") << R"({"kind":"confirm","answer":true})";
  auto s = dialog_session();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->invoke("main", "plugin:dialog|confirm", {{"message", "Sure?"}})->value, false);
  EXPECT_TRUE(std::filesystem::exists(queue.path() / "003.json")) << "no folder named: the queue is not read";
}

TEST(WindowsCoreEvents, AnEventAPageEmitsReachesEveryWindowWithItsPayload) {
  SessionOptions options;
  options.context = test_context({window_config("main"), window_config("osd")},
                                 {grants_for({"main", "osd"}, "event", {"emit"})});
  options.configure = [](Builder& b) { b.plugin(std::make_unique<event_plugin::EventPlugin>()); };
  auto s = start_session(std::move(options));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->invoke("main", "plugin:event|emit", {{"event", "theme-changed"}, {"payload", {{"dark", true}}}})->ok);
  for (const char* label : {"main", "osd"}) {
    auto events = events_of(s->host(), label);
    auto it = std::find_if(events.begin(), events.end(), [](const auto& d) { return d.event == "theme-changed"; });
    ASSERT_NE(it, events.end()) << label;
    EXPECT_EQ(it->value, nlohmann::json({{"dark", true}})) << label;
  }
}

TEST(WindowsCommandTable, CommandsOfTheTableAnswerThroughTheInvokePath) {
  auto registry = commands::build_command_registry();
  ASSERT_TRUE(registry) << registry.error();
  SessionOptions options;
  options.configure = [&](Builder& b) { b.invoke_handler(commands::make_invoke_handler(*registry)); };
  auto s = start_session(std::move(options));
  ASSERT_NE(s, nullptr);
  mykestrix::test::TempDir dir("mk-exists");
  const std::string here = platform::to_windows(dir.path()).value_or(dir.path().string());
  struct Case {
    std::string path;
    bool exists;
  };
  for (const Case& c : {Case{here, true}, Case{here + "\\missing.txt", false}, Case{"C:\\Windows", true}}) {
    auto a = s->invoke("main", "path_exists", {{"path", c.path}});
    ASSERT_TRUE(a && a->ok) << c.path;
    EXPECT_EQ(a->value, c.exists) << c.path;
  }
  // Commands of a ported module: one that asks the system answers, one that needs the
  // helper's state, which this core was not given, answers that the state is missing.
  // PowerShell is the recording stand-in (wine has none), which the tool tests may put in
  // place at any moment.
  mykestrix::test::ToolStandIns tools;
  tools.install_tool("powershell.exe");
  tools.script_tool("powershell.exe", {{"answers", {{{"stdout", "Ethernet|10.0.0.1\r\n"}}}}});
  auto dns = s->invoke("main", "get_current_dns");
  ASSERT_TRUE(dns);
  EXPECT_TRUE(dns->ok) << dns->value;
  EXPECT_EQ(dns->value, "Ethernet|10.0.0.1");
  auto flush = s->invoke("main", "flush_dns");
  ASSERT_TRUE(flush);
  EXPECT_FALSE(flush->ok);
  EXPECT_EQ(flush->value,
            "state PrivilegedHelperManager is not managed: it cannot be given to `helper` of command `flush_dns`");
  auto unknown = s->invoke("main", "no_such_command");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->value, "Command no_such_command not found");
}

TEST(WindowsAppCommands, TheHelperCommandsAnswerThroughTheCoreWithoutStartingTheHelper) {
  auto registry = commands::build_command_registry();
  ASSERT_TRUE(registry) << registry.error();
  SessionOptions options;
  options.configure = [&](Builder& b) {
    b.invoke_handler(commands::make_invoke_handler(*registry)).setup([](App& app) -> ShellResult {
      app.manage(std::make_shared<privileged::PrivilegedHelperManager>());
      return {};
    });
  };
  auto s = start_session(std::move(options));
  ASSERT_NE(s, nullptr);
  for (const char* command : {"get_privileged_helper_status", "stop_privileged_helper"}) {
    auto a = s->invoke("main", command);
    ASSERT_TRUE(a && a->ok) << command << ": " << (a ? a->value.dump() : "no answer");
    EXPECT_EQ(a->value, nlohmann::json({{"status", "stopped"}, {"error_code", nullptr}, {"message", nullptr}}))
        << command;
  }
  // Ends a process that is not there through the system's taskkill: the answer is null.
  auto shell_test = s->invoke("main", "test_shell");
  ASSERT_TRUE(shell_test && shell_test->ok);
  EXPECT_EQ(shell_test->value, nullptr);
}

}  // namespace
}  // namespace mykestrix::shell::test
