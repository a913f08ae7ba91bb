// The process list's order and the icon cache, in this process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "system/process/icon_data_url.h"
#include "system/process/process_list.h"
#include "tests/support/temp_dir.h"
#include "tests/system/theme_icon.h"

namespace mykestrix::test {
namespace {

using system::ProcessInfo;

std::vector<std::uint32_t> sorted_pids(std::vector<std::pair<std::uint32_t, float>> usage) {
  std::vector<ProcessInfo> list;
  for (auto [pid, cpu] : usage) {
    ProcessInfo p;
    p.pid = pid;
    p.cpu_usage = cpu;
    list.push_back(p);
  }
  system::sort_by_cpu(list);
  std::vector<std::uint32_t> pids;
  for (const auto& p : list) pids.push_back(p.pid);
  return pids;
}

TEST(ProcessOrder, HighestFirstTiesKeepTheirOrderNanLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, float>> usage;
    std::vector<std::uint32_t> expected;
  };
  const std::vector<Case> cases = {
      {"ties keep snapshot order", {{1, 5}, {2, 9}, {3, 5}, {4, 5}}, {2, 1, 3, 4}},
      {"NaN after every number, even zero", {{1, nan}, {2, 0}, {3, nan}, {4, 12.5f}, {5, 0}}, {4, 2, 5, 1, 3}},
      {"all NaN as they came", {{3, nan}, {1, nan}, {2, nan}}, {3, 1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(sorted_pids(c.usage), c.expected) << c.name;
}

TEST(ProcessOrder, ANonFiniteFigureIsWrittenAsNull) {
  ProcessInfo p;
  p.cpu_usage = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(system::to_json(p)["cpu_usage"].is_null());
  p.cpu_usage = 12.5f / 8;
  EXPECT_EQ(system::to_json(p)["cpu_usage"].dump(), "1.5625");
  p.cpu_usage = 0.1f;
  EXPECT_EQ(system::to_json(p)["cpu_usage"].dump(), "0.1");
}

TEST(IconCache, KeepsWhatItMadeAndRetriesWhatItCouldNot) {
  TempDir share("mk-icon-cache");
  ASSERT_EQ(::setenv("XDG_DATA_DIRS", share.path().c_str(), 1), 0);
  const std::string exe = "/opt/tools/kx-cache-probe";
  // No icon yet: nothing, and nothing remembered.
  EXPECT_FALSE(system::extract_icon_data_url(exe));
  const auto pixels = write_theme_icon(share.path(), "kx-cache-probe", 16, 3);
  auto url = system::extract_icon_data_url(exe);
  ASSERT_TRUE(url);
  EXPECT_EQ(decode_data_url(*url).rgba, pixels);
  // Made once per executable: the file is not read again.
  std::filesystem::remove_all(share.path() / "icons");
  EXPECT_EQ(system::extract_icon_data_url(exe), url);
  // A Windows file name reads the same theme name.
  write_theme_icon(share.path(), "kx-large-only", 48, 9);
  auto large = system::extract_icon_data_url("C:\\Tools\\kx-large-only.EXE");
  ASSERT_TRUE(large);
  EXPECT_EQ(decode_data_url(*large).width, 48u);
  ::unsetenv("XDG_DATA_DIRS");
}

}  // namespace
}  // namespace mykestrix::test
