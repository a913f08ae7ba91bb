// The application's lifecycle, windows, tray and global shortcuts on the headless host.
#include <atomic>
#include <chrono>
#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/shell/plugins/global_shortcut.h"
#include "platform/shell/plugins/window_plugin.h"
#include "tests/shell/shell_fixture.h"

namespace mykestrix::shell::test {
namespace {

using namespace std::chrono_literals;

Capability window_grants(std::vector<std::string> windows) {
  Capability c{"windows", "", std::move(windows), {}};
  for (const char* cmd : {"show", "hide", "is_visible", "is_focused", "toggle_maximize", "is_maximized", "close",
                          "destroy", "inner_size", "set_size", "get_all_windows", "title"})
    c.permissions.push_back(Permission{std::string("window:allow-") + cmd, {}, {}});
  return c;
}

TEST(AppLifecycle, ConfiguredWindowsExistHiddenBeforeSetupRunsAndReadyFollows) {
  mykestrix::test::TestMachine machine;
  std::vector<std::string> seen;
  std::mutex m;
  SessionOptions options;
  WindowConfig main = window_config("main", false);
  main.size = {1200, 900};
  main.min_size = Size{1000, 800};
  main.decorations = false;
  options.context = test_context({main});
  options.configure = [&](Builder& b) {
    b.setup([&](App& app) -> ShellResult {
      auto w = app.get_window("main");
      if (!w) return std::unexpected(std::string("no main window at set-up"));
      auto state = w->state();
      std::lock_guard lock(m);
      seen.push_back(fmt::format("setup visible={} decorated={}", state->visible, state->decorated));
      return {};
    });
  };
  options.on_run_event = [&](App&, RunEvent& e) {
    std::lock_guard lock(m);
    if (e.kind() == RunEvent::Kind::Ready) seen.push_back("ready");
  };
  auto session = start_session(std::move(options));
  ASSERT_NE(session, nullptr);
  {
    std::lock_guard lock(m);
    EXPECT_EQ(seen, (std::vector<std::string>{"setup visible=false decorated=false", "ready"}));
  }
  auto state = session->host().window_state("main");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->inner_size, (Size{1200, 900}));
  // The model keeps the minimum size as a desktop would.
  ASSERT_TRUE(session->app().get_window("main")->set_size({640, 480}));
  EXPECT_EQ(session->host().window_state("main")->inner_size, (Size{1000, 800}));
}

TEST(AppLifecycle, AFailingSetupHookStopsTheProgramWithoutRunEvents) {
  mykestrix::test::TestMachine machine;
  std::atomic<int> run_events{0};
  ::testing::internal::CaptureStderr();
  auto session = headless::HeadlessSession::start(
      [](headless::HeadlessHost& host) {
        Builder b;
        b.setup([](App&) -> ShellResult { return std::unexpected(std::string("shortcut taken")); });
        return b.build(test_context(), host);
      },
      [&](App&, RunEvent&) { ++run_events; });
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(session);
  EXPECT_NE(session.error().find("exit code 1"), std::string::npos) << session.error();
  EXPECT_NE(err.find("Failed to setup app: shortcut taken\n"), std::string::npos) << err;
  EXPECT_EQ(run_events.load(), 0);
}

TEST(AppLifecycle, ExitRequestsCanBePreventedAndExitCarriesTheCode) {
  mykestrix::test::TestMachine machine;
  std::vector<std::string> events;
  std::mutex m;
  SessionOptions options;
  options.context = test_context({window_config("main")}, {window_grants({"main"})});
  options.configure = [](Builder& b) { b.plugin(std::make_unique<window_plugin::WindowPlugin>()); };
  options.on_run_event = [&](App&, RunEvent& e) {
    std::lock_guard lock(m);
    if (e.kind() == RunEvent::Kind::ExitRequested) {
      events.push_back(e.code() ? fmt::format("exit-requested {}", *e.code()) : "exit-requested");
      if (!e.code()) e.prevent_exit();  // the last window went away: keep running (tray app)
    }
    if (e.kind() == RunEvent::Kind::Exit) events.push_back(fmt::format("exit {}", e.code().value_or(-1)));
  };
  auto session = start_session(std::move(options));
  ASSERT_NE(session, nullptr);
  EXPECT_FALSE(session->invoke("main", "plugin:window|destroy")) << "the page went away with its window";
  EXPECT_TRUE(session->host().window_labels().empty());
  EXPECT_TRUE(session->host().running());
  EXPECT_EQ(session->exit(7), 7);
  std::lock_guard lock(m);
  EXPECT_EQ(events, (std::vector<std::string>{"exit-requested", "exit-requested 7", "exit 7"}));
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionOptions options;
    options.context = test_context({window_config("main"), window_config("osd")}, {window_grants({"main", "osd"})});
    options.configure = [](Builder& b) { b.plugin(std::make_unique<window_plugin::WindowPlugin>()); };
    session_ = start_session(std::move(options));
    ASSERT_NE(session_, nullptr);
  }
  headless::Answer call(const std::string& cmd, nlohmann::json args = nlohmann::json::object(),
                        const std::string& label = "main") {
    auto a = session_->invoke(label, "plugin:window|" + cmd, args, 10s);
    EXPECT_TRUE(a) << cmd;
    return a.value_or(headless::Answer{false, "no answer"});
  }
  mykestrix::test::TestMachine machine_;
  std::unique_ptr<headless::HeadlessSession> session_;
};

TEST_F(Windows, PagesReadAndChangeTheirWindowAndOthersByLabel) {
  EXPECT_EQ(call("is_visible").value, true);
  EXPECT_TRUE(call("hide").ok);
  EXPECT_EQ(call("is_visible").value, false);
  EXPECT_EQ(session_->host().window_state("main")->visible, false);
  EXPECT_EQ(call("is_visible", {{"label", "osd"}}).value, true);
  EXPECT_TRUE(call("show").ok);
  EXPECT_EQ(call("is_focused").value, true);
  EXPECT_TRUE(call("toggle_maximize").ok);
  EXPECT_EQ(call("is_maximized").value, true);
  EXPECT_TRUE(call("toggle_maximize").ok);
  EXPECT_EQ(call("is_maximized").value, false);
  EXPECT_TRUE(call("set_size", {{"value", {{"width", 1300}, {"height", 950}}}}).ok);
  EXPECT_EQ(call("inner_size").value, (nlohmann::json{{"width", 1300}, {"height", 950}}));
  EXPECT_EQ(call("get_all_windows").value, (nlohmann::json{"main", "osd"}));
  auto missing = call("hide", {{"label", "nope"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "window not found: nope");
  auto bad = call("set_size", {{"value", {{"width", 10}}}});
  EXPECT_EQ(bad.value,
            "invalid args `height` for command `plugin:window|set_size`: command plugin:window|set_size "
            "missing required key height");
}

TEST_F(Windows, CloseAsksThePageAndDestroyEndsTheWindow) {
  EXPECT_TRUE(call("close", nlohmann::json::object(), "osd").ok);
  auto& host = session_->host();
  ASSERT_TRUE(host.wait_for(
      "osd",
      [](const auto& ds) {
        for (auto& d : ds)
          if (d.event == "mk://close-requested") return true;
        return false;
      },
      5s));
  EXPECT_TRUE(host.window_state("osd")) << "close alone must not end the window";
  host.close_window("osd");  // the user's close button goes the same way
  EXPECT_FALSE(session_->invoke("osd", "plugin:window|destroy", nlohmann::json::object(), 10s));
  host.on_main([] {});  // the call that destroyed the window has finished
  EXPECT_FALSE(host.window_state("osd"));
  EXPECT_FALSE(session_->app().get_window("osd"));
  EXPECT_EQ(call("get_all_windows").value, (nlohmann::json{"main"}));
}

TEST(Tray, ClicksAndMenuItemsReachTheirHandlersAndTheTooltipChanges) {
  mykestrix::test::TestMachine machine;
  auto session = start_session({});
  ASSERT_NE(session, nullptr);
  std::mutex m;
  std::vector<std::string> seen;
  TrayConfig config{"main-tray",
                    {},
                    "MyKestrix - Starting",
                    {{"show", "Show Window (Ctrl+Shift+])"}, {"", "", true, true}, {"quit", "Quit"}},
                    false};
  auto tray = session->app().create_tray(
      config,
      [&](App&, const TrayIconEvent& e) {
        std::lock_guard lock(m);
        seen.push_back(fmt::format("icon {} {}", static_cast<int>(e.button), static_cast<int>(e.state)));
      },
      [&](App&, const std::string& id) {
        std::lock_guard lock(m);
        seen.push_back("menu " + id);
      });
  ASSERT_TRUE(tray) << tray.error();
  EXPECT_FALSE(session->app().create_tray(config, {}, {})) << "ids are unique";
  auto& host = session->host();
  host.click_tray({TrayIconEvent::Kind::Click, "main-tray", MouseButton::Left, MouseButtonState::Up, {}});
  host.click_menu("main-tray", "quit");
  host.click_menu("other-tray", "quit");
  host.on_main([] {});
  {
    std::lock_guard lock(m);
    EXPECT_EQ(seen, (std::vector<std::string>{"icon 0 0", "menu quit"}));
  }
  ASSERT_TRUE(session->app().tray_by_id("main-tray")->set_tooltip("MyKestrix - Ready"));
  EXPECT_EQ(host.tray("main-tray")->config.tooltip, "MyKestrix - Ready");
  EXPECT_FALSE(session->app().tray_by_id("none"));
}

TEST(GlobalShortcuts, PressAndReleaseReachTheHandlerAndTakenShortcutsFail) {
  mykestrix::test::TestMachine machine;
  std::mutex m;
  std::vector<std::string> seen;
  SessionOptions options;
  options.context =
      test_context({window_config("main")}, {Capability{"gs",
                                                        "",
                                                        {"main"},
                                                        {Permission{"global-shortcut:allow-register", {}, {}},
                                                         Permission{"global-shortcut:allow-is_registered", {}, {}}}}});
  options.configure = [&](Builder& b) {
    b.plugin(std::make_unique<global_shortcut::GlobalShortcutPlugin>([&](App&, const Shortcut& s, ShortcutState st) {
      std::lock_guard lock(m);
      seen.push_back(shortcut_text(s) + (st == ShortcutState::Pressed ? " pressed" : " released"));
    }));
  };
  auto session = start_session(std::move(options));
  ASSERT_NE(session, nullptr);
  auto* plugin = session->app().plugin_as<global_shortcut::GlobalShortcutPlugin>("global-shortcut");
  ASSERT_NE(plugin, nullptr);
  auto show = *parse_shortcut("Ctrl+Shift+]");
  auto hide = *parse_shortcut("Ctrl+Shift+[");
  auto& host = session->host();
  host.hold_shortcut_elsewhere(hide);
  ShellResult r1, r2;
  host.on_main([&] {
    r1 = plugin->register_shortcut(show);
    r2 = plugin->register_shortcut(hide);
  });
  EXPECT_TRUE(r1);
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error(),
            "cannot register Control+Shift+BracketLeft: Control+Shift+BracketLeft is held by another program");
  EXPECT_TRUE(host.press_shortcut(show, ShortcutState::Pressed));
  EXPECT_TRUE(host.press_shortcut(show, ShortcutState::Released));
  EXPECT_FALSE(host.press_shortcut(hide, ShortcutState::Pressed));
  host.on_main([] {});
  {
    std::lock_guard lock(m);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Control+Shift+BracketRight pressed", "Control+Shift+BracketRight released"}));
  }
  // A page's shortcut comes back to that page as an event.
  auto reg = session->invoke("main", "plugin:global-shortcut|register", {{"shortcuts", {"Alt+K"}}});
  ASSERT_TRUE(reg && reg->ok) << (reg ? reg->value.dump() : "no answer");
  EXPECT_EQ(session->invoke("main", "plugin:global-shortcut|is_registered", {{"shortcut", "alt+k"}})->value, true);
  EXPECT_TRUE(host.press_shortcut(*parse_shortcut("Alt+K"), ShortcutState::Pressed));
  ASSERT_TRUE(host.wait_for(
      "main",
      [](const auto& ds) {
        for (auto& d : ds)
          if (d.event == "mk://global-shortcut")
            return d.value == nlohmann::json{{"shortcut", "Alt+KeyK"}, {"state", "Pressed"}};
        return false;
      },
      5s));
  {
    std::lock_guard lock(m);
    EXPECT_EQ(seen.size(), 2u) << "the back end's handler does not get the page's shortcut";
  }
}

}  // namespace
}  // namespace mykestrix::shell::test

namespace mykestrix::shell::test {
namespace {

TEST(AppLifecycle, CallsIntoTheLoopAfterItEndedReturnInsteadOfWaiting) {
  mykestrix::test::TestMachine machine;
  auto session = start_session({});
  ASSERT_NE(session, nullptr);
  App app = session->app();
  auto window = app.get_window("main");
  ASSERT_TRUE(window);
  EXPECT_EQ(session->exit(0), 0);
  session->host().on_main([] { ADD_FAILURE() << "ran after the loop ended"; });
  EXPECT_FALSE(app.run_on_main_thread_sync([] { ADD_FAILURE() << "ran after the loop ended"; }));
  auto shown = window->show();
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "the event loop is not running");
}

}  // namespace
}  // namespace mykestrix::shell::test
