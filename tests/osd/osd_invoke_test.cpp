// mykestrix-invoke as a reviewer runs it: a real child process on a profile with known displays.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace mykestrix::osd {
namespace {

using nlohmann::json;

std::vector<json> invoke(const std::vector<std::string>& args) {
  test::TempDir pipes("mk-osd");
  platform::ProcessOptions o;
  o.program = MYKESTRIX_INVOKE;
  o.args = args;
  o.env_set = {{"MYKESTRIX_PIPE_DIR", pipes.path().string()}};
  o.time_limit = std::chrono::seconds(60);
  auto r = platform::run_process(o);
  EXPECT_TRUE(r) << (r ? "" : r.error().display());
  if (!r) return {};
  EXPECT_EQ(r->exit_code, 0U) << r->stderr_text;
  std::vector<json> lines;
  std::istringstream out(r->stdout_text);
  for (std::string line; std::getline(out, line);) {
    auto j = json::parse(line, nullptr, false);
    if (!j.is_discarded() && !j.contains("event")) lines.push_back(j);  // answers only
  }
  return lines;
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
