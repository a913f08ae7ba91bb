// The back end's table of settings keys against the pages' own list of them
// (frontend/src/stores/settingKeys.js): the same keys, each once.
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_base/settings_keys.h"

namespace mykestrix::app {
namespace {

// The keys of the pages' module, in its order: its `NAME: 'key',` lines.
std::vector<std::string> page_keys() {
  std::ifstream file(MK_PAGE_SETTING_KEYS);
  EXPECT_TRUE(file) << "cannot read " << MK_PAGE_SETTING_KEYS;
  const std::regex entry(R"(^\s*[A-Z][A-Z_]*:\s*'([A-Za-z]+)',?\s*$)");
  std::vector<std::string> keys;
  for (std::string line; std::getline(file, line);) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) keys.push_back(m[1]);
  }
  return keys;
}

TEST(SettingsKeys, TheTableHoldsThePagesKeysEachOnce) {
  const auto pages = page_keys();
  ASSERT_FALSE(pages.empty()) << "no keys found in " << MK_PAGE_SETTING_KEYS;
  std::vector<std::string> table;
  std::set<std::string> seen;
  for (const auto& info : ALL_SETTINGS) {
    table.emplace_back(info.key);
    EXPECT_TRUE(seen.insert(std::string(info.key)).second) << info.key << " is listed twice";
    EXPECT_FALSE(info.value.empty()) << info.key;
  }
  EXPECT_EQ(table, pages) << "the back end's table and the pages' list of settings keys differ";
}

TEST(SettingsKeys, EachBackEndReaderIsNamed) {
  const std::set<std::string> readers{"pages", "app", "tray"};
  for (const auto& info : ALL_SETTINGS)
    EXPECT_TRUE(readers.contains(std::string(info.reader))) << info.key << ": " << info.reader;
  EXPECT_EQ(AUTO_START.reader, "app");
  EXPECT_EQ(OSD_ENABLED.reader, "tray");
}

}  // namespace
}  // namespace mykestrix::app
