// The file, path and process plugins in the call sequences the pages use (the daily log file,
// the CSV log and PNG export, the restart button), through the real invoke path with grants
// and scopes on the headless host, against real files of a test profile.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/shell/plugins/fs_plugin.h"
#include "platform/shell/plugins/path_plugin.h"
#include "platform/shell/plugins/process_plugin.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/files.h"

namespace mykestrix::shell::test {
namespace {

using namespace std::chrono_literals;
using mykestrix::test::read_file;

Capability grants(const std::string& plugin, std::initializer_list<const char*> commands,
                  std::vector<ScopeEntry> scope = {}) {
  Capability c{plugin, "", {"main"}, {}};
  for (const char* cmd : commands) c.permissions.push_back(Permission{plugin + ":allow-" + cmd, {}, {}});
  if (!scope.empty()) c.permissions.push_back(Permission{plugin + ":scope", std::move(scope), {}});
  return c;
}

class PagePluginsTest : public ::testing::Test {
 protected:
  void start(std::vector<Capability> caps, std::function<void(Builder&)> configure) {
    SessionOptions options;
    options.context = test_context({}, std::move(caps));
    options.configure = std::move(configure);
    session_ = start_session(std::move(options));
    ASSERT_NE(session_, nullptr);
  }
  headless::Answer call(const std::string& cmd, nlohmann::json args = nlohmann::json::object()) {
    auto a = session_->invoke("main", cmd, args, 10s);
    EXPECT_TRUE(a) << cmd;
    return a.value_or(headless::Answer{false, "no answer"});
  }
  std::string documents() const { return platform::known_folder(platform::KnownFolder::Documents); }

  mykestrix::test::TestMachine machine_;
  std::unique_ptr<headless::HeadlessSession> session_;
};

TEST_F(PagePluginsTest, FilesAreWrittenAppendedReadTruncatedAndRemovedInsideTheScope) {
  start({grants("fs", {"exists", "mkdir", "read_text_file", "write_text_file", "write_file", "truncate", "remove"},
                {ScopeEntry{"$HOME/**", ""}})},
        [](Builder& b) { b.plugin(std::make_unique<fs_plugin::FsPlugin>()); });
  const std::string folder = platform::windows_path_join(documents(), "MyKestrix\\Logs");
  const std::string file = platform::windows_path_join(folder, "day.log");

  EXPECT_EQ(call("plugin:fs|exists", {{"path", folder}}).value, false);
  EXPECT_TRUE(call("plugin:fs|mkdir", {{"path", folder}, {"recursive", true}}).ok);
  EXPECT_EQ(call("plugin:fs|exists", {{"path", folder}}).value, true);
  // A second plain mkdir of the same folder is an error, not a silent success.
  EXPECT_FALSE(call("plugin:fs|mkdir", {{"path", folder}}).ok);

  ASSERT_TRUE(call("plugin:fs|write_text_file", {{"path", file}, {"contents", "a,b\n"}}).ok);
  ASSERT_TRUE(call("plugin:fs|write_text_file", {{"path", file}, {"contents", "1,2\n"}, {"append", true}}).ok);
  EXPECT_EQ(read_file(platform::to_native(file)), "a,b\n1,2\n");
  EXPECT_EQ(call("plugin:fs|read_text_file", {{"path", file}}).value, "a,b\n1,2\n");
  // Without append the file is replaced.
  ASSERT_TRUE(call("plugin:fs|write_text_file", {{"path", file}, {"contents", "x"}}).ok);
  EXPECT_EQ(read_file(platform::to_native(file)), "x");

  ASSERT_TRUE(call("plugin:fs|truncate", {{"path", file}}).ok);
  EXPECT_EQ(read_file(platform::to_native(file)), "");
  ASSERT_TRUE(call("plugin:fs|remove", {{"path", file}}).ok);
  EXPECT_FALSE(std::filesystem::exists(platform::to_native(file)));
  auto missing = call("plugin:fs|read_text_file", {{"path", file}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.get<std::string>().find("day.log"), std::string::npos);
}

TEST_F(PagePluginsTest, BinaryFilesArriveAsBase64AndBadBase64WritesNothing) {
  start({grants("fs", {"write_file"}, {ScopeEntry{"$HOME/**", ""}})},
        [](Builder& b) { b.plugin(std::make_unique<fs_plugin::FsPlugin>()); });
  const std::string file = platform::windows_path_join(documents(), "chart.png");
  // "\x89PNG\r\n\x1a\n" and a zero byte.
  ASSERT_TRUE(call("plugin:fs|write_file", {{"path", file}, {"data", "iVBORw0KGgoA"}}).ok);
  EXPECT_EQ(read_file(platform::to_native(file)), std::string("\x89PNG\r\n\x1a\n\0", 9));

  const std::string other = platform::windows_path_join(documents(), "bad.png");
  auto bad = call("plugin:fs|write_file", {{"path", other}, {"data", "iVBO*w0K"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_FALSE(std::filesystem::exists(platform::to_native(other)));
}

TEST_F(PagePluginsTest, PathsOutsideTheScopeAreRefusedBeforeTheFileIsTouched) {
  start({grants("fs", {"write_text_file"}, {ScopeEntry{"$HOME/**", ""}})},
        [](Builder& b) { b.plugin(std::make_unique<fs_plugin::FsPlugin>()); });
  const std::string outside = "C:\\Windows\\evil.txt";
  auto refused = call("plugin:fs|write_text_file", {{"path", outside}, {"contents", "x"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(std::filesystem::exists(platform::to_native(outside)));
  // ".." cannot climb out of the scope either.
  const std::string climbing = documents() + "\\..\\..\\..\\Windows\\evil2.txt";
  EXPECT_FALSE(call("plugin:fs|write_text_file", {{"path", climbing}, {"contents", "x"}}).ok);
  EXPECT_FALSE(std::filesystem::exists(platform::to_native("C:\\Windows\\evil2.txt")));
}

// The logger's folder: Documents, then MyKestrix\Logs below it, as Windows path text the
// fs plugin takes.
TEST_F(PagePluginsTest, TheLogFolderIsDocumentsJoinedWithMyKestrixLogs) {
  start(
      {grants("path", {"resolve_directory", "join"}), grants("fs", {"mkdir", "exists"}, {ScopeEntry{"$HOME/**", ""}})},
      [](Builder& b) {
        b.plugin(std::make_unique<path_plugin::PathPlugin>());
        b.plugin(std::make_unique<fs_plugin::FsPlugin>());
      });
  auto docs = call("plugin:path|resolve_directory", {{"directory", "Document"}});
  ASSERT_TRUE(docs.ok) << docs.value.dump();
  EXPECT_EQ(docs.value, documents());
  auto folder = call("plugin:path|join", {{"paths", {docs.value, "MyKestrix", "Logs"}}});
  ASSERT_TRUE(folder.ok);
  EXPECT_EQ(folder.value, documents() + "\\MyKestrix\\Logs");
  ASSERT_TRUE(call("plugin:fs|mkdir", {{"path", folder.value}, {"recursive", true}}).ok);
  EXPECT_TRUE(std::filesystem::is_directory(platform::to_native(folder.value.get<std::string>())));
}

// The failure screen's "Restart aplikasi": a new instance starts, then this one exits with 0.
// A program that cannot start leaves this one running with the reason.
TEST_F(PagePluginsTest, RestartStartsTheProgramAgainAndThenExits) {
  const auto mark = machine_.root() / "restarted.txt";
  std::atomic<int> exit_code{-100};  // set on the session's thread
  SessionOptions options;
  options.context = test_context({}, {grants("process", {"restart", "exit"})});
  options.configure = [&](Builder& b) {
    b.plugin(std::make_unique<process_plugin::ProcessPlugin>(
        "/bin/sh", std::vector<std::string>{"-c", "echo again > \"$0\"", mark.string()}));
  };
  options.on_run_event = [&](App&, RunEvent& e) {
    if (e.kind() == RunEvent::Kind::ExitRequested) exit_code = e.code().value_or(-1);
  };
  session_ = start_session(std::move(options));
  ASSERT_NE(session_, nullptr);
  session_->invoke("main", "plugin:process|restart", nlohmann::json::object(), 2s);
  for (int i = 0; i < 200 && (exit_code.load() == -100 || !std::filesystem::exists(mark)); ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(exit_code.load(), 0);
  EXPECT_EQ(read_file(mark), "again\n");
}

TEST_F(PagePluginsTest, ARestartThatCannotStartTheProgramKeepsTheApplicationRunning) {
  std::atomic<int> exit_code{-100};
  SessionOptions options;
  options.context = test_context({}, {grants("process", {"restart"})});
  options.configure = [&](Builder& b) {
    b.plugin(std::make_unique<process_plugin::ProcessPlugin>((machine_.root() / "no-such-program").string()));
  };
  options.on_run_event = [&](App&, RunEvent& e) {
    if (e.kind() == RunEvent::Kind::ExitRequested) exit_code = e.code().value_or(-1);
  };
  session_ = start_session(std::move(options));
  ASSERT_NE(session_, nullptr);
  auto refused = call("plugin:process|restart");
  EXPECT_FALSE(refused.ok);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(exit_code.load(), -100);
}

}  // namespace
}  // namespace mykestrix::shell::test
