// The tray icon, its menu handlers and set_tray_tooltip on the headless host.
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/pipe.h"
#include "privileged/client/manager.h"
#include "tests/app/app_session.h"
#include "tray/tray.h"

namespace mykestrix::tray {
namespace {

using test::AppSession;
using namespace std::chrono_literals;

shell::TrayIconEvent click(shell::MouseButton button, shell::MouseButtonState state,
                           shell::TrayIconEvent::Kind kind = shell::TrayIconEvent::Kind::Click) {
  shell::TrayIconEvent e;
  e.kind = kind;
  e.id = std::string(TRAY_ID);
  e.button = button;
  e.state = state;
  return e;
}

std::filesystem::path settings_file() {
  return platform::to_native(platform::known_folder(platform::KnownFolder::AppData)) / "settings.json";
}

TEST(Tray, IconMenuAndTooltip) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  auto tray = s.host().tray("main-tray");
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->config.tooltip, "MyKestrix - Starting");
  EXPECT_FALSE(tray->config.menu_on_left_click);
  EXPECT_FALSE(tray->config.icon.rgba.empty());
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& item : tray->config.menu) items.emplace_back(item.separator ? "-" : item.id, item.label);
  const std::vector<std::pair<std::string, std::string>> expected{{"show", "Show Window (Ctrl+Shift+])"},
                                                                  {"hide", "Hide Window (Ctrl+Shift+[)"},
                                                                  {"toggle_osd", "Enable/Disable OSD"},
                                                                  {"-", ""},
                                                                  {"quit", "Quit"}};
  EXPECT_EQ(items, expected);

  EXPECT_EQ(s.call("set_tray_tooltip", {{"tooltip", "MyKestrix - Ready"}}).value, nullptr);
  EXPECT_EQ(s.host().tray("main-tray")->config.tooltip, "MyKestrix - Ready");
  auto empty = s.call("set_tray_tooltip", {{"tooltip", ""}});
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.value, nullptr);
  EXPECT_EQ(s.host().tray("main-tray")->config.tooltip, "");
}

TEST(Tray, LeftReleaseTogglesTheWindowOtherEventsDoNothing) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  auto& host = s.host();
  auto visible = [&] {
    host.on_main([] {});
    return host.window_state("main")->visible;
  };
  for (const auto& e :
       {click(shell::MouseButton::Left, shell::MouseButtonState::Down),
        click(shell::MouseButton::Right, shell::MouseButtonState::Up),
        click(shell::MouseButton::Left, shell::MouseButtonState::Up, shell::TrayIconEvent::Kind::DoubleClick),
        click(shell::MouseButton::Left, shell::MouseButtonState::Up, shell::TrayIconEvent::Kind::Enter)}) {
    host.click_tray(e);
    EXPECT_FALSE(visible());
  }
  host.click_tray(click(shell::MouseButton::Left, shell::MouseButtonState::Up));
  EXPECT_TRUE(visible());
  EXPECT_NE(s.log_text().find("[mykestrix_lib::tray][INFO] Showing main window from tray click"), std::string::npos);
  host.click_tray(click(shell::MouseButton::Left, shell::MouseButtonState::Up));
  EXPECT_FALSE(visible());
  host.click_menu("main-tray", "show");
  EXPECT_TRUE(visible());
  EXPECT_NE(s.log_text().find("Showing main window from tray menu"), std::string::npos);
  host.click_menu("main-tray", "hide");
  EXPECT_FALSE(visible());
  host.click_menu("main-tray", "nothing");
  EXPECT_FALSE(visible());
}

TEST(Tray, ToggleOsdFlipsTheStoredSettingAndTellsEveryPage) {
  AppSession s({}, [](test::TestMachine&) {
    std::filesystem::create_directories(settings_file().parent_path());
    std::ofstream(settings_file()) << R"({"osdEnabled":"yes","theme":"dark"})";
  });
  ASSERT_FALSE(s.start_error) << *s.start_error;
  auto toggled = [&] {
    std::vector<nlohmann::json> out;
    for (const auto& [label, d] : s.session().events())
      if (d.event == "osd-toggled") out.push_back(d.value);
    return out;
  };
  auto stored = [] {
    std::ifstream in(settings_file());
    return nlohmann::json::parse(in, nullptr, false);
  };
  s.host().click_menu("main-tray", "toggle_osd");
  s.host().on_main([] {});
  EXPECT_EQ(toggled(), std::vector<nlohmann::json>{true}) << "a text is replaced by true";
  EXPECT_EQ(stored()["osdEnabled"], true);
  EXPECT_EQ(stored()["theme"], "dark") << "other keys stay";
  s.host().click_menu("main-tray", "toggle_osd");
  s.host().on_main([] {});
  EXPECT_EQ(toggled(), (std::vector<nlohmann::json>{true, false}));
  EXPECT_EQ(stored()["osdEnabled"], false);
}

TEST(Tray, ToggleOsdWithAnUnreadableStoreStartsFromTheDefaultAndKeepsTheFileAside) {
  AppSession s({}, [](test::TestMachine&) {
    std::filesystem::create_directories(settings_file().parent_path());
    std::ofstream(settings_file()) << "{broken";
  });
  ASSERT_FALSE(s.start_error) << *s.start_error;
  s.host().click_menu("main-tray", "toggle_osd");
  s.host().on_main([] {});
  std::vector<nlohmann::json> toggled;
  for (const auto& [label, d] : s.session().events())
    if (d.event == "osd-toggled") toggled.push_back(d.value);
  EXPECT_EQ(toggled, std::vector<nlohmann::json>{true}) << "no stored setting: the OSD is switched on";
  EXPECT_EQ(s.log_text().find("Failed to open settings store"), std::string::npos);
  std::ifstream in(settings_file());
  EXPECT_EQ(nlohmann::json::parse(in, nullptr, false), (nlohmann::json{{"osdEnabled", true}}));
  // The unreadable file was moved aside at start, as it was.
  std::size_t aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(settings_file().parent_path()))
    if (entry.path().filename().string().starts_with("settings.json.unreadable-")) {
      ++aside;
      std::ifstream kept(entry.path());
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{broken");
    }
  EXPECT_EQ(aside, 1u);
}

TEST(Tray, QuitShutsTheHelperDownAndExitsWithZero) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  ASSERT_TRUE(s.call("start_privileged_helper", {{"reason", "quit test"}}).ok);
  auto pipe = s.app().try_state<privileged::PrivilegedHelperManager>()->session()->pipe_name;
  for (int i = 0; i < 300 && !platform::pipe_exists(pipe); ++i)
    std::this_thread::sleep_for(10ms);
  s.host().click_menu("main-tray", "quit");
  for (int i = 0; i < 300 && s.host().running(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(s.host().running()) << "Quit ends the loop by itself";
  EXPECT_EQ(s.exit(7), 0) << "the loop ended with Quit's code";
  const std::string log = s.log_text();
  const auto quit = log.find("MyKestrix service shutdown requested on tray-quit: Stopped");
  const auto requested = log.find("MyKestrix service shutdown requested on exit-requested: Stopped");
  const auto exited = log.find("MyKestrix service shutdown requested on exit: Stopped");
  ASSERT_NE(quit, std::string::npos) << log;
  ASSERT_NE(requested, std::string::npos);
  ASSERT_NE(exited, std::string::npos);
  EXPECT_LT(quit, requested);
  EXPECT_LT(requested, exited);
  auto types = s.rig().request_types();
  EXPECT_EQ(std::count(types.begin(), types.end(), "shutdown"), 1);
}

}  // namespace
}  // namespace mykestrix::tray
