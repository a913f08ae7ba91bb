// Start-up, set-up hook, helper commands and exit handling of the whole application core
// on the headless host.
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/run.h"
#include "config/app_config.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/shell/plugins/autostart.h"
#include "privileged/client/manager.h"
#include "tests/app/app_session.h"

namespace mykestrix::app {
namespace {

using test::AppSession;
using namespace std::chrono_literals;

std::filesystem::path settings_file() {
  return platform::to_native(platform::known_folder(platform::KnownFolder::AppData)) / "settings.json";
}

void write_settings(const nlohmann::json& j) {
  std::filesystem::create_directories(settings_file().parent_path());
  std::ofstream(settings_file()) << j.dump();
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(Startup, SetupLogsRegistersTheManagerAndSwitchesAutofill) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  EXPECT_TRUE(s.app().try_state<privileged::PrivilegedHelperManager>());
  auto main = s.host().window_state("main");
  ASSERT_TRUE(main);
  EXPECT_FALSE(main->visible) << "the main window starts hidden";
  // The autofill switch runs on the main thread once the set-up hook has returned.
  const std::string warn = "[autofill] could not disable WebView2 autofill";
  for (int i = 0; i < 200 && s.log_text().find(warn) == std::string::npos; ++i) std::this_thread::sleep_for(10ms);
  const std::string log = s.log_text();
  EXPECT_EQ(count(log, warn), 1u) << "only the main window exists at set-up";
  for (const char* line :
       {"[mykestrix_lib::app][INFO] MyKestrix v1.1.3 starting up...",
        "[mykestrix_lib::app][INFO] Registered 132 privilege classifications",
        "[mykestrix_lib::app][INFO] Hardware monitor will be provided by MyKestrix service on demand",
        "[mykestrix_lib::tray][INFO] Tray icon created successfully, setup complete",
        "[mykestrix_lib::webview_autofill][WARN] [autofill] could not disable WebView2 autofill "
        "(No such interface supported (0x80004002)); relying on browser flags"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST(Startup, WindowLibraryRecordsAreFiltered) {
  EXPECT_FALSE(window_log_filter({log::Level::Info, "mk_window"}));
  EXPECT_FALSE(window_log_filter({log::Level::Error, "mk_window::gtk"}));
  EXPECT_TRUE(window_log_filter({log::Level::Info, "mykestrix_lib::app"}));
}

TEST(Startup, AutostartFollowsTheSettingsStore) {
  struct Case {
    std::optional<nlohmann::json> settings;  // none: no settings.json
    bool enabled;
  };
  const std::vector<Case> cases{
      {std::nullopt, true},
      {nlohmann::json::object(), true},
      {nlohmann::json{{"autoStart", false}}, false},
      {nlohmann::json{{"autoStart", true}}, true},
      {nlohmann::json{{"autoStart", "no"}}, true},
  };
  for (const auto& c : cases) {
    AppSession s({}, [&](test::TestMachine&) {
      if (c.settings) write_settings(*c.settings);
    });
    ASSERT_FALSE(s.start_error) << *s.start_error;
    auto* autostart = s.app().plugin_as<shell::autostart::AutostartPlugin>("autostart");
    ASSERT_NE(autostart, nullptr);
    auto enabled = autostart->is_enabled();
    ASSERT_TRUE(enabled) << enabled.error();
    EXPECT_EQ(*enabled, c.enabled) << (c.settings ? c.settings->dump() : "no file");
  }
}

TEST(Startup, TheWebRequestNotificationAndPositionerPluginsAnswerTheMainPageUnderTheRealGrants) {
  AppSession s({}, [](test::TestMachine& m) {
    m.write_file("displays.json", R"({"displays": [{"name": "Built-in", "width": 1920, "height": 1080,
      "width_mm": 344, "height_mm": 194, "frequency": 60.0, "is_primary": true}]})");
    m.set_setting("notifications", "denied");
  });
  ASSERT_FALSE(s.start_error) << *s.start_error;
  EXPECT_EQ(s.call("plugin:notification|is_permission_granted").value, false);
  auto moved = s.call("plugin:positioner|move_window", {{"position", "BottomRight"}});
  ASSERT_TRUE(moved.ok) << moved.value.dump();
  const auto main = s.host().window_state("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->outer_position.x, static_cast<std::int32_t>(1920 - main->outer_size.width));
  auto refused = s.call("plugin:http|fetch",
                        {{"clientConfig", {{"url", "https://private.kestrixworks.com/"}, {"method", "GET"}}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.value.dump().find("denied by the scope"), std::string::npos) << refused.value.dump();
  auto built = s.call("plugin:http|fetch", {{"clientConfig", {{"url", "https://updates.kestrixworks.com/x"}}}});
  EXPECT_TRUE(built.ok) << "fetch only builds the request: " << built.value.dump();
}

TEST(Startup, GlobalShortcutsShowAndHideTheMainWindowOnPressOnly) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  auto& host = s.host();
  ASSERT_TRUE(host.press_shortcut(show_shortcut(), shell::ShortcutState::Released));
  host.on_main([] {});
  EXPECT_FALSE(host.window_state("main")->visible) << "a release does nothing";
  ASSERT_TRUE(host.press_shortcut(show_shortcut(), shell::ShortcutState::Pressed));
  host.on_main([] {});
  EXPECT_TRUE(host.window_state("main")->visible);
  EXPECT_TRUE(host.window_state("main")->focused);
  EXPECT_NE(s.log_text().find("Showing main window from global-shortcut"), std::string::npos);
  ASSERT_TRUE(host.press_shortcut(hide_shortcut(), shell::ShortcutState::Pressed));
  host.on_main([] {});
  EXPECT_FALSE(host.window_state("main")->visible);
  EXPECT_EQ(count(s.log_text(), "Showing main window"), 1u) << "hiding logs nothing";
  EXPECT_FALSE(host.press_shortcut(shell::Shortcut{shell::MOD_CONTROL, "KeyK"}, shell::ShortcutState::Pressed));
}

TEST(Startup, AShortcutHeldElsewhereStopsTheProgram) {
  test::TestMachine machine;
  shell::headless::HeadlessHost host;
  host.hold_shortcut_elsewhere(show_shortcut());
  AppOptions options;
  options.console = log::Target::Kind::Stderr;
  auto app = build_application(host, options);
  ASSERT_TRUE(app) << app.error().message;
  testing::internal::CaptureStderr();
  int code = app->run(on_run_event);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(code, 0);
  EXPECT_NE(err.find("Failed to setup app: "), std::string::npos) << err;
  EXPECT_EQ(err.find("[MyKestrix] Shortcuts registered"), std::string::npos);
}

TEST(HelperCommands, StartStatusStopThroughTheInvokePathNeverLogTheToken) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  const nlohmann::json stopped = {{"status", "stopped"}, {"error_code", nullptr}, {"message", nullptr}};
  auto first = s.call("get_privileged_helper_status");
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.value, stopped);

  auto started = s.call("start_privileged_helper", {{"reason", "page start"}});
  ASSERT_TRUE(started.ok) << started.value;
  EXPECT_EQ(started.value, (nlohmann::json{{"status", "starting"}, {"error_code", nullptr}, {"message", nullptr}}));
  auto manager = s.app().try_state<privileged::PrivilegedHelperManager>();
  const auto session = *manager->session();
  for (int i = 0; i < 300 && !std::filesystem::exists(platform::pipe_socket_path(session.pipe_name)); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(s.call("get_privileged_helper_status").value["status"], "ready");
  EXPECT_EQ(s.call("stop_privileged_helper").value, stopped);
  EXPECT_EQ(s.call("get_privileged_helper_status").value, stopped);
  EXPECT_EQ(s.rig().request_types().back(), "shutdown");

  const std::string log = s.log_text();
  EXPECT_NE(log.find("Starting MyKestrix service for page start"), std::string::npos) << log;
  EXPECT_EQ(log.find(session.token), std::string::npos) << "the token never reaches the log";
  EXPECT_EQ(log.find(session.pipe_name), std::string::npos) << "nor the pipe name";
}

TEST(HelperCommands, FailedStartRejectsWithCodeAndMessageObject) {
  AppSession s({}, [](test::TestMachine& m) { m.set_setting("elevation", "denied"); });
  ASSERT_FALSE(s.start_error) << *s.start_error;
  auto started = s.call("start_privileged_helper", {{"reason", "x"}});
  EXPECT_FALSE(started.ok);
  EXPECT_EQ(started.value, (nlohmann::json{{"code", "PRIVILEGED_HELPER_DENIED"},
                                           {"message",
                                            "failed to launch MyKestrix service: ShellExecuteW failed "
                                            "with code 5"}}));
  EXPECT_EQ(s.call("get_privileged_helper_status").value,
            (nlohmann::json{{"status", "denied"},
                            {"error_code", "PRIVILEGED_HELPER_DENIED"},
                            {"message", "ShellExecuteW failed with code 5"}}));
}

TEST(Shutdown, ExitSendsOneShutdownAndLogsBothExitEvents) {
  for (bool with_helper : {true, false}) {
    AppSession s;
    ASSERT_FALSE(s.start_error) << *s.start_error;
    if (with_helper) {
      ASSERT_TRUE(s.call("start_privileged_helper", {{"reason", "exit test"}}).ok);
      auto pipe = s.app().try_state<privileged::PrivilegedHelperManager>()->session()->pipe_name;
      for (int i = 0; i < 300 && !std::filesystem::exists(platform::pipe_socket_path(pipe)); ++i)
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(s.exit(0), 0);
    const std::string log = s.log_text();
    const auto requested = log.find("MyKestrix service shutdown requested on exit-requested: Stopped");
    const auto exited = log.find("MyKestrix service shutdown requested on exit: Stopped");
    ASSERT_NE(requested, std::string::npos) << log;
    ASSERT_NE(exited, std::string::npos) << log;
    EXPECT_LT(requested, exited);
    auto types = s.rig().request_types();
    EXPECT_EQ(std::count(types.begin(), types.end(), "shutdown"), with_helper ? 1 : 0);
  }
}

}  // namespace
}  // namespace mykestrix::app
