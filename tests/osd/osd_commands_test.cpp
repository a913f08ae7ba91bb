// The OSD commands in the whole application core on the headless host: the window they
// build, the notices they store and send, and concurrent creations.
#include <gtest/gtest.h>

#include <set>

#include "tests/app/app_session.h"

namespace mykestrix::osd {
namespace {

using nlohmann::json;
using shell::headless::WindowBuild;

constexpr const char* kLaptopDisplays =
    R"({"displays":[{"name":"Panel","width":2560,"height":1440,"width_mm":344,"height_mm":194,"frequency":165,)"
    R"("is_primary":true,"scale":150}]})";

class OsdCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<test::AppSession>(
        json::object(), [](test::TestMachine& m) { m.write_file("displays.json", kLaptopDisplays); });
    ASSERT_FALSE(session_->start_error) << *session_->start_error;
  }
  shell::headless::Answer call(const std::string& cmd, const json& args = json::object()) {
    return session_->call(cmd, args);
  }
  std::vector<json> osd_events() const {
    std::vector<json> out;
    std::set<std::uint64_t> seen;
    for (const auto& [label, d] : session_->session().events())
      if (d.event == "osd-data" && seen.insert(d.id).second) out.push_back(d.value);
    return out;
  }
  shell::headless::HeadlessHost& host() { return session_->host(); }
  std::unique_ptr<test::AppSession> session_;
};

TEST_F(OsdCommands, PrewarmBuildsAHiddenClickThroughWindowThatNeverTakesTheFocus) {
  auto a = call("prewarm_osd_window");
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(a.value, "OSD window created successfully");
  auto config = host().window_config("osd");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->url, "osd.html");
  EXPECT_EQ(config->title, "OSD");
  EXPECT_FALSE(config->resizable);
  EXPECT_FALSE(config->decorations);
  EXPECT_FALSE(config->shadow);
  EXPECT_TRUE(config->always_on_top);
  EXPECT_TRUE(config->skip_taskbar);
  EXPECT_TRUE(config->transparent);
  EXPECT_FALSE(config->focus);
  EXPECT_FALSE(config->focusable);
  EXPECT_EQ(config->size, (shell::Size{160, 102}));  // logical
  auto s = host().window_state("osd");
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->visible);
  EXPECT_FALSE(s->focusable);
  EXPECT_TRUE(s->ignore_cursor_events);
  EXPECT_EQ(s->physical_size, (shell::Size{240, 153}));  // base size at 150 %, top-left of the primary
  EXPECT_EQ(s->physical_position, (shell::Position{20, 20}));
  EXPECT_EQ(call("prewarm_osd_window").value, "OSD window already exists");
  // Prewarming sends no notice and stores none.
  EXPECT_TRUE(osd_events().empty());
  EXPECT_TRUE(call("get_latest_osd_data").value.is_null());
}

TEST_F(OsdCommands, ShowPlacesShowsAndSendsTheNoticeWithoutTakingTheFocus) {
  ASSERT_EQ(call("show_window").value, nullptr);  // the main window is shown and has the focus
  ASSERT_TRUE(host().window_state("main")->focused);
  const json args{{"osdType", "touchpad"}, {"value", "false"}, {"displayIndex", 0}, {"theme", "ocean"},
                  {"opacity", 100},        {"bgOpacity", 80},  {"size", 200},       {"position", "bottom-right"}};
  auto a = call("show_osd", args);
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(a.value, "OSD window created successfully");
  auto s = host().window_state("osd");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->visible);
  EXPECT_FALSE(s->focused);
  EXPECT_TRUE(host().window_state("main")->focused);
  EXPECT_EQ(s->physical_size, (shell::Size{480, 306}));
  EXPECT_EQ(s->physical_position, (shell::Position{2060, 1114}));
  const std::string notice =
      R"({"osd_type":"touchpad","value":"false","theme":"ocean","opacity":100,"bg_opacity":80,"size":200,)"
      R"("position":"bottom-right"})";
  EXPECT_EQ(osd_events(), std::vector<json>{json::parse(notice)});
  EXPECT_EQ(call("get_latest_osd_data").as_received.dump(), notice);  // keys in their order

  // The next show moves the same window to another corner and size.
  EXPECT_EQ(call("show_osd", {{"osdType", "capsLock"}, {"value", "true"}}).value, "OSD shown");
  s = host().window_state("osd");
  EXPECT_EQ(s->physical_size, (shell::Size{240, 153}));
  EXPECT_EQ(s->physical_position, (shell::Position{20, 20}));
  EXPECT_EQ(osd_events().size(), 2U);
}

TEST_F(OsdCommands, HideAndCloseHideTheSameWindowThatTheNextShowReuses) {
  EXPECT_EQ(call("hide_osd_window").value, "No OSD window found");
  EXPECT_EQ(call("close_osd_window").value, "No OSD window found");
  EXPECT_EQ(call("show_osd", {{"osdType", "numLock"}, {"value", "true"}}).value, "OSD window created successfully");
  EXPECT_EQ(call("close_osd_window").value, "OSD window hidden");
  EXPECT_FALSE(host().window_state("osd")->visible);
  // A second build would now fail: the show must find the hidden window instead.
  host().set_window_build("osd", WindowBuild{{}, std::string("no second window")});
  EXPECT_EQ(call("show_osd", {{"osdType", "numLock"}, {"value", "false"}}).value, "OSD shown");
  EXPECT_TRUE(host().window_state("osd")->visible);
  EXPECT_EQ(call("hide_osd_window").value, "OSD window hidden");
  EXPECT_FALSE(host().window_state("osd")->visible);
}

TEST_F(OsdCommands, CreateOsdWindowStoresAndSendsTheLegacyNotice) {
  EXPECT_EQ(call("create_osd_window").value, "OSD window created successfully");
  const json legacy = json::parse(
      R"({"osd_type":"legacy","value":"","theme":null,"opacity":null,"bg_opacity":null,"size":null,"position":null})");
  EXPECT_EQ(call("get_latest_osd_data").value, legacy);
  EXPECT_EQ(osd_events(), std::vector<json>{legacy});
  EXPECT_TRUE(host().window_state("osd")->visible);
}

TEST_F(OsdCommands, TwoShowsAtOnceBuildOneWindow) {
  host().set_window_build("osd", WindowBuild{std::chrono::milliseconds(200), std::nullopt});
  const json first{{"osdType", "touchpad"}, {"value", "false"}};
  const json second{{"osdType", "capsLock"}, {"value", "true"}};
  auto answers = session_->session().invoke_together("main", {{"show_osd", first}, {"show_osd", second}},
                                                     std::chrono::seconds(30));
  ASSERT_EQ(answers.size(), 2U);
  ASSERT_TRUE(answers[0] && answers[1]) << "a show gave no answer";
  std::multiset<std::string> texts{answers[0]->value.get<std::string>(), answers[1]->value.get<std::string>()};
  EXPECT_EQ(texts, (std::multiset<std::string>{"OSD creation already in progress", "OSD window created successfully"}));
  EXPECT_EQ(host().window_labels(), (std::vector<std::string>{"main", "osd"}));
  // The refused show's notice is stored all the same: the latest is one of the two.
  const json latest = call("get_latest_osd_data").value;
  EXPECT_TRUE(latest["osd_type"] == "touchpad" || latest["osd_type"] == "capsLock") << latest;
  // The flag is free again: a prewarm finds the window instead of a creation in progress.
  EXPECT_EQ(call("prewarm_osd_window").value, "OSD window already exists");
}

TEST_F(OsdCommands, FailuresAreAnsweredAndTheNextCreationMayRun) {
  host().set_window_build("osd", WindowBuild{{}, std::string("the web view could not start")});
  auto a = call("show_osd", {{"osdType", "touchpad"}, {"value", "true"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "Failed to create OSD window: the web view could not start");
  EXPECT_EQ(call("get_latest_osd_data").value["value"], "true");  // stored before the build
  EXPECT_TRUE(osd_events().empty());                              // no window, no notice
  // A shell that reports the window as already there counts as success.
  host().set_window_build("osd", WindowBuild{{}, std::string("a window with the label osd already exists")});
  EXPECT_EQ(call("prewarm_osd_window").value, "OSD window already exists");
  host().set_window_build("osd", WindowBuild{});
  EXPECT_EQ(call("prewarm_osd_window").value, "OSD window created successfully");
}

TEST_F(OsdCommands, ArgumentsAreCheckedBeforeAnythingRuns) {
  struct Case {
    const char* name;
    json args;
    const char* error;
  };
  const std::vector<Case> cases{
      {"missing osdType",
       {{"value", "x"}},
       "invalid args `osdType` for command `show_osd`: command show_osd missing required key osdType"},
      {"size above 255",
       {{"osdType", "t"}, {"value", "x"}, {"size", 256}},
       "invalid args `size` for command `show_osd`: invalid value: integer `256`, expected u8"},
      {"value not a text",
       {{"osdType", "t"}, {"value", true}},
       "invalid args `value` for command `show_osd`: invalid type: boolean `true`, expected a string"},
  };
  for (const auto& c : cases) {
    auto a = call("show_osd", c.args);
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.value, c.error) << c.name;
  }
  EXPECT_FALSE(host().window_state("osd")) << "a refused call built the window";
  EXPECT_TRUE(call("get_latest_osd_data").value.is_null());
}

}  // namespace
}  // namespace mykestrix::osd
