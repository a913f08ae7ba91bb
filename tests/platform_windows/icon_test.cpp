// Icons of executables: the desktop peer carries a 16 and a 32 pixel icon of four coloured
// quarters (desktop_peer.rc), so sizes, row order and byte order can be checked; wine's own
// notepad has icons of its own; a library of ours and a missing file have none.
#include <gtest/gtest.h>

#include "platform/icon.h"
#include "tests/platform_windows/child.h"

namespace mykestrix::platform {
namespace {

std::string peer_path() { return (test::program_folder() / "mk_platform_windows_desktop_peer.exe").string(); }

// The four quarters of the icon resource, as blue, green, red and alpha. A system may scale
// one image of the resource to the other size, which blends pixels only along the edges of
// the quarters: the pixels at least two away from them are checked.
void expect_quarters(const Icon& icon, std::uint32_t size) {
  ASSERT_EQ(icon.width(), size);
  ASSERT_EQ(icon.height(), size);
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(size) * size * 4, 0);
  ASSERT_EQ(icon.copy_bgra_rows(rows), size);
  const std::uint8_t quarters[2][2][4] = {{{0x11, 0x22, 0x33, 0xFF}, {0x44, 0x55, 0x66, 0xFF}},
                                          {{0x77, 0x88, 0x99, 0xFF}, {0xAA, 0xBB, 0xCC, 0xFF}}};
  const std::uint32_t half = size / 2;
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      if (y + 2 > half && y < half + 2) continue;
      if (x + 2 > half && x < half + 2) continue;
      const std::uint8_t* expected = quarters[y < half ? 0 : 1][x < half ? 0 : 1];
      const std::size_t at = (static_cast<std::size_t>(y) * size + x) * 4;
      for (std::size_t channel = 0; channel < 4; ++channel)
        ASSERT_EQ(rows[at + channel], expected[channel]) << "pixel " << x << "," << y << " byte " << channel;
    }
  }
}

TEST(WindowsIcons, AnExecutablesSmallAndLargeIconAreReadTopDownAsBgra) {
  const auto icons = extract_icons(peer_path());
  EXPECT_EQ(icons.count(), 2u);
  ASSERT_TRUE(icons.small.has_value());
  ASSERT_TRUE(icons.large.has_value());
  expect_quarters(*icons.small, 16);
  expect_quarters(*icons.large, 32);
}

TEST(WindowsIcons, ABufferTooSmallForTheRowsGetsNone) {
  const auto icons = extract_icons(peer_path());
  ASSERT_TRUE(icons.small.has_value());
  std::vector<std::uint8_t> rows(16 * 16 * 4 - 1, 0);
  EXPECT_EQ(icons.small->copy_bgra_rows(rows), 0u);
}

TEST(WindowsIcons, TheSystemsOwnProgramsHaveIcons) {
  const auto icons = extract_icons("C:\\windows\\system32\\notepad.exe");
  ASSERT_GT(icons.count(), 0u);
  for (const auto* icon : {icons.small ? &*icons.small : nullptr, icons.large ? &*icons.large : nullptr}) {
    if (icon == nullptr) continue;
    EXPECT_GT(icon->width(), 0u);
    EXPECT_GT(icon->height(), 0u);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(icon->width()) * icon->height() * 4, 0);
    EXPECT_EQ(icon->copy_bgra_rows(rows), icon->height());
  }
}

TEST(WindowsIcons, FilesWithoutIconsHaveNone) {
  const std::string cases[] = {
      (test::program_folder() / "mk_winlib_answer.dll").string(),  // a library without resources
      (test::program_folder() / "no-such-program.exe").string(),
      "",
  };
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    const auto icons = extract_icons(path);
    EXPECT_EQ(icons.count(), 0u);
    EXPECT_FALSE(icons.small.has_value());
    EXPECT_FALSE(icons.large.has_value());
  }
}

}  // namespace
}  // namespace mykestrix::platform
