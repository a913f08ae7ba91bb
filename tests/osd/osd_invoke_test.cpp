// mykestrix-invoke as a reviewer runs it: a real child process on a profile with known displays.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/invoke_run.h"
#include "tests/support/test_machine.h"

namespace mykestrix::osd {
namespace {

using nlohmann::json;

std::vector<json> invoke(const std::vector<std::string>& args) {
  auto run = test::run_invoke({.args = args, .time_limit = std::chrono::seconds(60)});
  EXPECT_EQ(run.code, 0U) << run.err;
  return run.answers;
}

TEST(OsdInvoke, GeometryConcurrencyLatestNoticeAndReuse) {
  test::TestMachine machine;
  machine.write_file("displays.json",
                     R"({"displays":[{"name":"Panel","width":2560,"height":1440,"width_mm":344,"height_mm":194,)"
                     R"("frequency":165,"is_primary":true,"scale":150}]})");
  const auto lines = invoke({"--window-build-delay",
                             "osd=200",
                             "get_latest_osd_data",
                             "{}",
                             "hide_osd_window",
                             "{}",
                             "show_osd",
                             R"({"osdType":"touchpad","value":"false","size":200,"position":"bottom-right"})",
                             "+show_osd",
                             R"({"osdType":"touchpad","value":"false","size":200,"position":"bottom-right"})",
                             "plugin:window|inner_size",
                             R"({"label":"osd"})",
                             "plugin:window|outer_position",
                             R"({"label":"osd"})",
                             "close_osd_window",
                             "{}",
                             "show_osd",
                             R"({"osdType":"capsLock","value":"true"})",
                             "get_latest_osd_data",
                             "{}"});
  ASSERT_EQ(lines.size(), 9U);
  EXPECT_EQ(lines[0], json::parse(R"({"ok":null})"));
  EXPECT_EQ(lines[1], json::parse(R"({"ok":"No OSD window found"})"));
  const std::multiset<std::string> shows{lines[2]["ok"].get<std::string>(), lines[3]["ok"].get<std::string>()};
  EXPECT_EQ(shows, (std::multiset<std::string>{"OSD creation already in progress", "OSD window created successfully"}));
  // The headless window's scale is 1: its logical size is the physical one.
  EXPECT_EQ(lines[4], json::parse(R"({"ok":{"width":480,"height":306}})"));
  EXPECT_EQ(lines[5], json::parse(R"({"ok":{"x":2060,"y":1114}})"));
  EXPECT_EQ(lines[6], json::parse(R"({"ok":"OSD window hidden"})"));
  EXPECT_EQ(lines[7], json::parse(R"({"ok":"OSD shown"})"));
  EXPECT_EQ(lines[8]["ok"]["osd_type"], "capsLock");
}

}  // namespace
}  // namespace mykestrix::osd
