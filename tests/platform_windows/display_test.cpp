// The displays the system lists, checked against what the system says of its desktop: the
// number of monitors, the primary monitor's place and size.
#include "platform/windows/win32.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/display.h"

namespace mykestrix::platform {
namespace {

TEST(WindowsDisplays, EveryMonitorIsListedWithItsModePlaceAndScale) {
  auto displays = query_displays();
  ASSERT_TRUE(displays) << displays.error();
  ASSERT_FALSE(displays->empty());
  EXPECT_EQ(displays->size(), static_cast<std::size_t>(::GetSystemMetrics(SM_CMONITORS)));
  std::set<std::string> names;
  int primaries = 0;
  for (const auto& d : *displays) {
    SCOPED_TRACE(d.name);
    EXPECT_FALSE(d.name.empty());
    names.insert(d.name);
    EXPECT_GT(d.width, 0u);
    EXPECT_GT(d.height, 0u);
    EXPECT_GT(d.scale_factor, 0.0F);
    EXPECT_GE(d.width_mm, 0);
    EXPECT_GE(d.height_mm, 0);
    EXPECT_GE(d.frequency, 0.0F);
    if (d.is_primary) {
      ++primaries;
      // The primary monitor holds the desktop's origin.
      EXPECT_EQ(d.x, 0);
      EXPECT_EQ(d.y, 0);
    }
  }
  EXPECT_EQ(primaries, 1);
  EXPECT_EQ(names.size(), displays->size()) << "each monitor has a name of its own";
}

TEST(WindowsDisplays, ThePrimaryMonitorSpansTheScreenAndLiesInsideTheDesktop) {
  auto displays = query_displays();
  ASSERT_TRUE(displays) << displays.error();
  const RECT desktop{::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                     ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                     ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  for (const auto& d : *displays) {
    SCOPED_TRACE(d.name);
    // A process unaware of scales sees the desktop scaled down: compare in its units.
    const float scale = d.scale_factor;
    EXPECT_GE(d.x / scale, desktop.left);
    EXPECT_GE(d.y / scale, desktop.top);
    EXPECT_LE((d.x + static_cast<float>(d.width)) / scale, desktop.right + 1.0F);
    EXPECT_LE((d.y + static_cast<float>(d.height)) / scale, desktop.bottom + 1.0F);
    if (d.is_primary) {
      EXPECT_NEAR(static_cast<float>(d.width) / scale, ::GetSystemMetrics(SM_CXSCREEN), 1.0F);
      EXPECT_NEAR(static_cast<float>(d.height) / scale, ::GetSystemMetrics(SM_CYSCREEN), 1.0F);
    }
  }
}

}  // namespace
}  // namespace mykestrix::platform
