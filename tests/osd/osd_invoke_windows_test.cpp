// The on-screen display's commands through mykestrix-invoke.exe on Windows itself: placed on
// the system's primary monitor (its size and DPI read here with the Win32 calls), two shows at
// once building one window, the latest notice kept, and the window closed and built again.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/windows/win32.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::osd {
namespace {

using nlohmann::json;

BOOL CALLBACK keep_primary(HMONITOR monitor, HDC, LPRECT, LPARAM found) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (::GetMonitorInfoW(monitor, &info) && (info.dwFlags & MONITORINFOF_PRIMARY) != 0) {
    *reinterpret_cast<RECT*>(found) = info.rcMonitor;
    return FALSE;
  }
  return TRUE;
}

TEST(OsdInvokeWindows, TheWindowSitsInTheCornerOfThePrimaryMonitor) {
  // Wine starts its desktop process from the first process that needs it and hands it that
  // process's standard error: started from the harness, it would hold the harness's output
  // pipe open after the harness ended. Started from here, it holds only this test's.
  ASSERT_NE(::GetDesktopWindow(), nullptr);
  RECT primary{};
  ::EnumDisplayMonitors(nullptr, nullptr, keep_primary, reinterpret_cast<LPARAM>(&primary));
  ASSERT_GT(primary.right - primary.left, 0) << "no primary monitor";
  HDC screen = ::GetDC(nullptr);
  const double scale = ::GetDeviceCaps(screen, LOGPIXELSX) / 96.0;
  ::ReleaseDC(nullptr, screen);
  // Size 200: twice 160 x 102 logical pixels; bottom-right: 20 physical pixels in from the edges.
  const auto width = static_cast<long>(std::lround(320 * scale));
  const auto height = static_cast<long>(std::lround(204 * scale));

  test::InvokeOptions options;
  options.args = {"--timeout", "20000", "--window-build-delay", "osd=200",
                  "get_latest_osd_data", "{}",
                  "hide_osd_window", "{}",
                  "show_osd", R"({"osdType":"touchpad","value":"false","size":200,"position":"bottom-right"})",
                  "+show_osd", R"({"osdType":"touchpad","value":"false","size":200,"position":"bottom-right"})",
                  "plugin:window|inner_size", R"({"label":"osd"})",
                  "plugin:window|outer_position", R"({"label":"osd"})",
                  "close_osd_window", "{}",
                  "show_osd", R"({"osdType":"capsLock","value":"true"})",
                  "get_latest_osd_data", "{}"};
  const auto run = test::run_invoke(options);
  EXPECT_EQ(run.code, 0u) << run.err;
  const auto& lines = run.answers;
  ASSERT_EQ(lines.size(), 9u) << run.out << run.err;
  EXPECT_EQ(lines[0], json::parse(R"({"ok":null})"));
  EXPECT_EQ(lines[1], json::parse(R"({"ok":"No OSD window found"})"));
  ASSERT_TRUE(lines[2]["ok"].is_string() && lines[3]["ok"].is_string()) << lines[2] << lines[3];
  const std::multiset<std::string> shows{lines[2]["ok"].get<std::string>(), lines[3]["ok"].get<std::string>()};
  EXPECT_EQ(shows, (std::multiset<std::string>{"OSD creation already in progress", "OSD window created successfully"}));
  EXPECT_EQ(lines[4], (json{{"ok", {{"width", width}, {"height", height}}}}));
  EXPECT_EQ(lines[5], (json{{"ok", {{"x", primary.right - width - 20}, {"y", primary.bottom - height - 20}}}}));
  EXPECT_EQ(lines[6], json::parse(R"({"ok":"OSD window hidden"})"));
  EXPECT_EQ(lines[7], json::parse(R"({"ok":"OSD shown"})"));
  EXPECT_EQ(lines[8]["ok"]["osd_type"], "capsLock");
  EXPECT_EQ(lines[8]["ok"]["value"], "true");
}

}  // namespace
}  // namespace mykestrix::osd
