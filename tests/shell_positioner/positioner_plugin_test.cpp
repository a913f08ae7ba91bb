// The positioner plugin: the places of a window on the profile's display (displays.json) and
// beside the tray icon, applied to the headless window model through the invoke path.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/shell/plugins/positioner_plugin.h"
#include "tests/shell/shell_fixture.h"

namespace mykestrix::shell::test {
namespace {

using namespace std::chrono_literals;
using positioner_plugin::Place;
using positioner_plugin::Rect;

const Rect DISPLAY{{0, 0}, {2560, 1440}};
const Rect TRAY{{2400, 1400}, {32, 40}};

TEST(PlaceWindow, EveryPlaceOfA400By300Window) {
  struct Case {
    Place place;
    Position want;
  };
  const Case cases[] = {
      {Place::TopLeft, {0, 0}},
      {Place::TopRight, {2160, 0}},
      {Place::BottomLeft, {0, 1140}},
      {Place::BottomRight, {2160, 1140}},
      {Place::TopCenter, {1080, 0}},
      {Place::BottomCenter, {1080, 1140}},
      {Place::LeftCenter, {0, 570}},
      {Place::RightCenter, {2160, 570}},
      {Place::Center, {1080, 570}},
      {Place::TrayLeft, {2400, 1100}},
      {Place::TrayBottomLeft, {2400, 1440}},
      {Place::TrayRight, {2432, 1100}},
      {Place::TrayBottomRight, {2432, 1440}},
      {Place::TrayCenter, {2216, 1100}},
      {Place::TrayBottomCenter, {2216, 1440}},
  };
  for (const auto& c : cases) {
    auto got = positioner_plugin::place_window(c.place, {400, 300}, DISPLAY, DISPLAY, TRAY, false);
    ASSERT_TRUE(got) << static_cast<int>(c.place);
    EXPECT_EQ(*got, c.want) << "place " << static_cast<int>(c.place) << " gave (" << got->x << ", " << got->y << ")";
  }
}

TEST(PlaceWindow, ConstrainedPlacesStayInsideTheWorkArea) {
  struct Case {
    const char* name;
    Place place;
    Size window;
    Rect work_area;
    Position want;
  };
  const Rect inset{{0, 0}, {2560, 1392}};  // a work area above a 48-pixel taskbar
  const Case cases[] = {
      {"below the tray goes back up", Place::TrayBottomRight, {400, 300}, DISPLAY, {2160, 1140}},
      {"above the tray fits as it is", Place::TrayCenter, {100, 50}, DISPLAY, {2366, 1350}},
      {"past the right edge comes back in", Place::TrayCenter, {400, 300}, DISPLAY, {2160, 1100}},
      {"a taskbar pushes it up", Place::BottomLeft, {400, 300}, inset, {0, 1092}},
      {"wider than the area starts at its edge", Place::Center, {3000, 300}, DISPLAY, {0, 570}},
  };
  for (const auto& c : cases) {
    auto got = positioner_plugin::place_window(c.place, c.window, DISPLAY, c.work_area, TRAY, true);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name << ": (" << got->x << ", " << got->y << ")";
  }
  EXPECT_FALSE(positioner_plugin::place_window(Place::TrayLeft, {400, 300}, DISPLAY, DISPLAY, std::nullopt, true));
}

class PositionerPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.write_file("displays.json", R"({"displays": [
      {"name": "Side", "width": 1920, "height": 1080, "x": -1920, "y": 0, "width_mm": 500, "height_mm": 280,
       "frequency": 60.0},
      {"name": "Generic PnP Monitor", "width": 2560, "height": 1440, "width_mm": 344, "height_mm": 215,
       "frequency": 165.0, "is_primary": true, "scale": 150}]})");
    Capability c{"positioner", "", {"main"}, {}};
    for (const char* cmd : {"move_window", "move_window_constrained", "set_tray_icon_state"})
      c.permissions.push_back(Permission{std::string("positioner:allow-") + cmd, {}, {}});
    WindowConfig main = window_config("main");
    main.size = {400, 300};
    SessionOptions options;
    options.context = test_context({main}, {c});
    options.configure = [](Builder& b) { b.plugin(std::make_unique<positioner_plugin::PositionerPlugin>()); };
    session_ = start_session(std::move(options));
    ASSERT_NE(session_, nullptr);
  }
  headless::Answer call(const std::string& cmd, nlohmann::json args) {
    auto a = session_->invoke("main", "plugin:positioner|" + cmd, args, 10s);
    EXPECT_TRUE(a) << cmd << " was not answered";
    return a.value_or(headless::Answer{false, "no answer"});
  }
  Position where() {
    auto w = session_->host().window_state("main");
    EXPECT_TRUE(w);
    return w ? w->outer_position : Position{-1, -1};
  }
  mykestrix::test::TestMachine machine_;
  std::unique_ptr<headless::HeadlessSession> session_;
};

TEST_F(PositionerPluginTest, MovesTheCallingWindowOnItsDisplayByNumberOrName) {
  ASSERT_TRUE(call("move_window", {{"position", 3}}).ok);
  EXPECT_EQ(where(), (Position{2160, 1140}));
  ASSERT_TRUE(call("move_window", {{"position", "TopCenter"}}).ok);
  EXPECT_EQ(where(), (Position{1080, 0}));
}

TEST_F(PositionerPluginTest, AWindowOnTheSideDisplayIsPlacedOnThatDisplay) {
  auto window = session_->app().get_window("main");
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->set_position({-1500, 100}));
  ASSERT_TRUE(call("move_window", {{"position", "BottomRight"}}).ok);
  EXPECT_EQ(where(), (Position{-400, 780}));
  ASSERT_TRUE(call("move_window", {{"position", "TopLeft"}}).ok);
  EXPECT_EQ(where(), (Position{-1920, 0}));
  // Off every display: the primary one.
  ASSERT_TRUE(window->set_position({-9000, -9000}));
  ASSERT_TRUE(call("move_window", {{"position", "Center"}}).ok);
  EXPECT_EQ(where(), (Position{1080, 570}));
}

TEST_F(PositionerPluginTest, TrayPlacesNeedTheTraysPlaceAndUseTheRecordedOne) {
  auto unknown = call("move_window", {{"position", "TrayCenter"}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "the tray icon's position is not known yet");
  ASSERT_TRUE(
      call("set_tray_icon_state", {{"position", {{"x", 2400}, {"y", 1400}}}, {"size", {{"width", 32}, {"height", 40}}}})
          .ok);
  ASSERT_TRUE(call("move_window", {{"position", "TrayBottomRight"}}).ok);
  EXPECT_EQ(where(), (Position{2432, 1440}));
  ASSERT_TRUE(call("move_window_constrained", {{"position", "TrayBottomRight"}}).ok);
  EXPECT_EQ(where(), (Position{2160, 1140}));
}

TEST_F(PositionerPluginTest, BadPlacesAndTrayStatesAreRefusedAndTheWindowStays) {
  ASSERT_TRUE(call("move_window", {{"position", "Center"}}).ok);
  const Position before = where();
  struct Case {
    const char* name;
    const char* command;
    nlohmann::json args;
  };
  const Case cases[] = {
      {"no position", "move_window", nlohmann::json::object()},
      {"an unknown name", "move_window", {{"position", "Middle"}}},
      {"past the last place", "move_window", {{"position", 15}}},
      {"negative", "move_window_constrained", {{"position", -1}}},
      {"tray without size", "set_tray_icon_state", {{"position", {{"x", 1}, {"y", 2}}}}},
      {"tray with a text size",
       "set_tray_icon_state",
       {{"position", {{"x", 1}, {"y", 2}}}, {"size", {{"width", "big"}, {"height", 2}}}}},
  };
  for (const auto& c : cases) EXPECT_FALSE(call(c.command, c.args).ok) << c.name;
  EXPECT_EQ(where(), before);

  machine_.write_file("displays.json", R"({"displays": []})");
  auto none = call("move_window", {{"position", "Center"}});
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.value, "no display is attached");
}

}  // namespace
}  // namespace mykestrix::shell::test
