// The plugins the application uses, against real files, the profile's registry hive and
// real child processes.
#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shell/plugins/autostart.h"
#include "platform/shell/plugins/dialog_plugin.h"
#include "platform/shell/plugins/log_plugin.h"
#include "platform/shell/plugins/shell_plugin.h"
#include "platform/shell/plugins/store.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/files.h"

namespace mykestrix::shell::test {
namespace {

using namespace std::chrono_literals;
using mykestrix::test::read_file;

Capability grants_for(std::vector<std::string> windows, const std::string& plugin,
                      std::initializer_list<const char*> commands) {
  Capability c{plugin, "", std::move(windows), {}};
  for (const char* cmd : commands) c.permissions.push_back(Permission{plugin + ":allow-" + cmd, {}, {}});
  return c;
}

std::filesystem::path app_data() { return platform::to_native(platform::known_folder(platform::KnownFolder::AppData)); }

// --- store --------------------------------------------------------------------------

class StorePluginTest : public ::testing::Test {
 protected:
  void start() {
    SessionOptions options;
    options.context =
        test_context({window_config("main"), window_config("osd")},
                     {grants_for({"main", "osd"}, "store",
                                 {"load", "get", "set", "has", "delete", "keys", "length", "save", "get_store"})});
    options.configure = [](Builder& b) { b.plugin(std::make_unique<store::StorePlugin>()); };
    session_ = start_session(std::move(options));
    ASSERT_NE(session_, nullptr);
  }
  headless::Answer call(const std::string& cmd, nlohmann::json args, const std::string& label = "main") {
    auto a = session_->invoke(label, "plugin:store|" + cmd, args, 10s);
    EXPECT_TRUE(a) << cmd;
    return a.value_or(headless::Answer{false, "no answer"});
  }
  mykestrix::test::TestMachine machine_;
  std::unique_ptr<headless::HeadlessSession> session_;
};

TEST_F(StorePluginTest, OneDocumentPerFileIsSharedByWindowsAndTheBackEndAndSavedSoonAfter) {
  start();
  const nlohmann::json path = "settings.json";
  EXPECT_EQ(call("get_store", {{"path", path}}).value, nullptr);
  EXPECT_EQ(call("load", {{"path", path}}).value, "settings.json");
  EXPECT_TRUE(call("set", {{"path", path}, {"key", "osdEnabled"}, {"value", true}}).ok);
  // The other window and the back end see the same document.
  EXPECT_EQ(call("get", {{"path", path}, {"key", "osdEnabled"}}, "osd").value, (nlohmann::json{true, true}));
  auto store = store::open_store(session_->app(), "settings.json");
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ((*store)->get("osdEnabled"), nlohmann::json(true));
  (*store)->set("autoStart", false);
  EXPECT_EQ(call("get", {{"path", path}, {"key", "autoStart"}}).value, (nlohmann::json{false, true}));
  EXPECT_EQ(call("get", {{"path", path}, {"key", "missing"}}).value, (nlohmann::json{nullptr, false}));
  EXPECT_EQ(call("length", {{"path", path}}).value, 2);

  // Saved without an explicit save, shortly after the change.
  const auto file = app_data() / "settings.json";
  const nlohmann::json expected = {{"autoStart", false}, {"osdEnabled", true}};
  nlohmann::json on_disk;
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(20ms);
    on_disk = nlohmann::json::parse(read_file(file), nullptr, false);
    if (!on_disk.is_discarded() && on_disk == expected) break;
  }
  EXPECT_EQ(on_disk, (nlohmann::json{{"autoStart", false}, {"osdEnabled", true}}));
}

TEST_F(StorePluginTest, UnsavedChangesAreWrittenAtExitAndReadBackNextRun) {
  start();
  ASSERT_TRUE(call("set", {{"path", "recent-searches.json"}, {"key", "k"}, {"value", {1, 2}}}).ok);
  session_->exit(0);
  session_.reset();
  start();
  EXPECT_EQ(call("get", {{"path", "recent-searches.json"}, {"key", "k"}}).value, (nlohmann::json{{1, 2}, true}));
}

TEST_F(StorePluginTest, AMalformedFileFailsToOpenAndIsNotOverwritten) {
  const auto file = app_data() / "settings.json";
  std::filesystem::create_directories(file.parent_path());
  { std::ofstream(file) << "{\"theme\": "; }
  start();
  auto a = call("load", {{"path", "settings.json"}});
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.value.get<std::string>().find("does not hold a JSON object"), std::string::npos) << a.value;
  EXPECT_FALSE(call("set", {{"path", "settings.json"}, {"key", "theme"}, {"value", "x"}}).ok);
  session_->exit(0);
  EXPECT_EQ(read_file(file), "{\"theme\": ");
}

TEST_F(StorePluginTest, PathsOutsideTheDataFolderAreRefused) {
  start();
  for (const char* p : {"../escape.json", "a/../../escape.json", "/etc/passwd", "C:\\Windows\\x.json", ""}) {
    auto a = call("load", {{"path", p}});
    EXPECT_FALSE(a.ok) << p;
  }
  EXPECT_FALSE(std::filesystem::exists(app_data().parent_path() / "escape.json"));
  EXPECT_TRUE(call("load", {{"path", "sub/dir.json"}}).ok);
}

// --- autostart ----------------------------------------------------------------------

TEST(AutostartPlugin, WritesAndRemovesTheRunValueInTheProfilesHive) {
  mykestrix::test::TestMachine machine;
  SessionOptions options;
  options.context =
      test_context({window_config("main")}, {grants_for({"main"}, "autostart", {"enable", "disable", "is_enabled"})});
  options.configure = [](Builder& b) {
    b.plugin(std::make_unique<autostart::AutostartPlugin>(std::vector<std::string>{},
                                                          "C:\\Program Files\\MyKestrix\\MyKestrix.exe"));
  };
  auto session = start_session(std::move(options));
  ASSERT_NE(session, nullptr);
  auto call = [&](const char* cmd) { return session->invoke("main", std::string("plugin:autostart|") + cmd).value(); };
  EXPECT_EQ(call("is_enabled").value, false);
  EXPECT_TRUE(call("enable").ok);
  EXPECT_EQ(call("is_enabled").value, true);

  // Read back from the hive file itself, as another process would.
  platform::Registry hive(machine.root() / "registry.json");
  auto value =
      hive.query({platform::RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"}, "MyKestrix");
  ASSERT_TRUE(value) << value.error().display();
  EXPECT_EQ(value->type, platform::RegType::Sz);
  EXPECT_EQ(value->as_string().value(), "\"C:\\Program Files\\MyKestrix\\MyKestrix.exe\"");

  EXPECT_TRUE(call("disable").ok);
  EXPECT_EQ(call("is_enabled").value, false);
  EXPECT_TRUE(call("disable").ok) << "disabling twice is not an error";
  EXPECT_FALSE(
      hive.query({platform::RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"}, "MyKestrix"));
}

TEST(AutostartPlugin, ExtraArgumentsAreQuotedAfterTheProgram) {
  mykestrix::test::TestMachine machine;
  autostart::AutostartPlugin plugin({"--minimized", "a b"}, "C:\\Apps\\My App.exe");
  auto session = start_session({});
  ASSERT_NE(session, nullptr);
  App app = session->app();
  ASSERT_TRUE(plugin.setup(app));
  EXPECT_EQ(plugin.command_line(), "\"C:\\Apps\\My App.exe\" --minimized \"a b\"");
}

// --- log ----------------------------------------------------------------------------

TEST(LogPlugin, WritesInfoAndAboveToTheLogFolderFileAndStdoutAndDropsFilteredTargets) {
  mykestrix::test::TestMachine machine;
  log::Settings settings;
  settings.targets = {{log::Target::Kind::LogDir, "mykestrix-backend", {}}, {log::Target::Kind::Stdout, {}, {}}};
  settings.filter = [](const log::Metadata& m) { return !m.target.starts_with(log::WINDOW_LIBRARY_TARGET); };
  SessionOptions options;
  options.configure = [&](Builder& b) { b.plugin(std::make_unique<shell::log_plugin::LogPlugin>(settings)); };
  auto session = start_session(std::move(options));
  ASSERT_NE(session, nullptr);
  auto* plugin = session->app().plugin_as<shell::log_plugin::LogPlugin>("log");
  ASSERT_NE(plugin, nullptr);
  const auto expected_file =
      platform::to_native(platform::known_folder(platform::KnownFolder::AppLog)) / "mykestrix-backend.log";
  EXPECT_EQ(plugin->file_path(), expected_file);

  ::testing::internal::CaptureStdout();
  log::info("mykestrix_lib::app", "MyKestrix v1.1.3 starting up...");
  log::debug("mykestrix_lib::app", "a debug record");
  log::warn("mk_window::event_loop", "a window-library record");
  log::error("mykestrix_lib::tray", "Failed to open settings store: x");
  log::flush();
  std::fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string file = read_file(expected_file);
  for (const std::string& text : {out, file}) {
    EXPECT_NE(text.find("[mykestrix_lib::app][INFO] MyKestrix v1.1.3 starting up..."), std::string::npos) << text;
    EXPECT_NE(text.find("[mykestrix_lib::tray][ERROR] Failed to open settings store: x"), std::string::npos) << text;
    EXPECT_EQ(text.find("a debug record"), std::string::npos) << text;
    EXPECT_EQ(text.find("window-library"), std::string::npos) << text;
  }
}

TEST(LogPlugin, TheFileIsRotatedAtItsMaximumSize) {
  mykestrix::test::TestMachine machine;
  log::Settings settings;
  settings.targets = {{log::Target::Kind::LogDir, "mykestrix-backend", {}}};
  settings.max_file_size = 2000;
  SessionOptions options;
  options.configure = [&](Builder& b) { b.plugin(std::make_unique<shell::log_plugin::LogPlugin>(settings)); };
  auto session = start_session(std::move(options));
  ASSERT_NE(session, nullptr);
  for (int i = 0; i < 100; ++i) log::info("mykestrix_lib::app", fmt::format("record {:03}", i));
  log::flush();
  const auto folder = platform::to_native(platform::known_folder(platform::KnownFolder::AppLog));
  EXPECT_LE(std::filesystem::file_size(folder / "mykestrix-backend.log"), 2000u);
  EXPECT_TRUE(std::filesystem::exists(folder / "mykestrix-backend.1.log"));
  EXPECT_NE(read_file(folder / "mykestrix-backend.log").find("record 099"), std::string::npos);
}

// --- shell --------------------------------------------------------------------------

TEST(ShellPlugin, RunsAToolFromSystem32WithItsArgumentsAndWaits) {
  mykestrix::test::TestMachine machine;
  machine.install_tool("taskkill.exe");
  auto out = shell_plugin::run("taskkill", {"/F", "/IM", "xCulmoraWMIHelper.exe"});
  ASSERT_TRUE(out) << out.error();
  auto calls = machine.tool_calls("taskkill.exe");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["argv"], (nlohmann::json{"taskkill", "/F", "/IM", "xCulmoraWMIHelper.exe"})) << calls[0];
  EXPECT_EQ(calls[0]["creation_flags"], "0x08000000") << "tools run without a console window";
}

TEST(ShellPlugin, ReportsExitCodeOutputAndAMissingProgram) {
  mykestrix::test::TestMachine machine;
  auto out = shell_plugin::run("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->code, 3u);
  EXPECT_EQ(out->stdout_text, "out");
  EXPECT_EQ(out->stderr_text, "err");
  auto missing = shell_plugin::run("no-such-tool-here", {});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("os error 2"), std::string::npos) << missing.error();
}

TEST(ShellPlugin, PagesOpenLinksButNoFilesOrPrograms) {
  mykestrix::test::TestMachine machine;
  SessionOptions options;
  options.context = test_context({window_config("main")}, {grants_for({"main"}, "shell", {"open"})});
  options.configure = [](Builder& b) { b.plugin(std::make_unique<shell_plugin::ShellPlugin>()); };
  auto session = start_session(std::move(options));
  ASSERT_NE(session, nullptr);
  auto ok = session->invoke("main", "plugin:shell|open", {{"path", "https://www.kestrixworks.com/support"}});
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->ok) << ok->value;
  for (const char* refused : {"C:\\Windows\\System32\\cmd.exe", "file:///etc/passwd", "javascript:alert(1)"}) {
    auto a = session->invoke("main", "plugin:shell|open", {{"path", refused}});
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->ok) << refused;
  }
  auto opened = machine.opened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["file"], "https://www.kestrixworks.com/support");
}

}  // namespace
}  // namespace mykestrix::shell::test

namespace mykestrix::shell::test {
namespace {

TEST(DialogPlugin, PagesGetTheQueuedAnswersOfTheProfile) {
  mykestrix::test::TestMachine machine;
  machine.write_file("dialogs/001.json", R"({"kind":"confirm","answer":true})");
  machine.write_file("dialogs/002.json", R"({"kind":"open","answer":"C:\\Users\\tester\\Backup"})");
  SessionOptions options;
  options.context =
      test_context({window_config("main")}, {grants_for({"main"}, "dialog", {"confirm", "open", "message"})});
  options.configure = [](Builder& b) { b.plugin(std::make_unique<dialog_plugin::DialogPlugin>()); };
  auto session = start_session(std::move(options));
  ASSERT_NE(session, nullptr);
  auto confirm = session->invoke(
      "main", "plugin:dialog|confirm",
      {{"message", "This action cannot be reverted.Are you sure?"}, {"title", "MyKestrix"}, {"kind", "warning"}});
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->value, true);
  auto open =
      session->invoke("main", "plugin:dialog|open", {{"directory", true}, {"title", "Select Backup Directory"}});
  EXPECT_EQ(open->value, "C:\\Users\\tester\\Backup");
  // Nothing queued any more: the user cancels.
  EXPECT_EQ(session->invoke("main", "plugin:dialog|confirm", {{"message", "again?"}})->value, false);
  auto bad = session->invoke("main", "plugin:dialog|message", {{"message", "x"}, {"kind", "loud"}});
  EXPECT_FALSE(bad->ok);
  EXPECT_EQ(bad->value,
            "invalid args `kind` for command `plugin:dialog|message`: expected one of info, warning, error");
  EXPECT_FALSE(session->invoke("main", "plugin:dialog|message", nlohmann::json::object())->ok);
}

}  // namespace
}  // namespace mykestrix::shell::test
