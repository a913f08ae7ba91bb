// The random pipe-name part and token of each helper start: version-4 UUID text whose free
// bits come from the system's generator.
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "privileged/client/token.h"

namespace mykestrix::privileged {
namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

TEST(SessionToken, VersionFourUuidTextInLowerCase) {
  for (int i = 0; i < 50; ++i) {
    const std::string uuid = random_uuid_v4();
    ASSERT_EQ(uuid.size(), 36u) << uuid;
    for (std::size_t at = 0; at < uuid.size(); ++at) {
      if (at == 8 || at == 13 || at == 18 || at == 23) {
        EXPECT_EQ(uuid[at], '-') << uuid;
      } else {
        EXPECT_TRUE(is_lower_hex(uuid[at])) << uuid;
      }
    }
    EXPECT_EQ(uuid[14], '4') << uuid;
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
  }
}

TEST(SessionToken, EveryFreeDigitVaries) {
  constexpr int kDraws = 200;
  std::set<std::string> seen;
  std::vector<std::set<char>> digits(36);
  for (int i = 0; i < kDraws; ++i) {
    const std::string uuid = random_uuid_v4();
    seen.insert(uuid);
    for (std::size_t at = 0; at < uuid.size(); ++at) digits[at].insert(uuid[at]);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kDraws));
  // A digit that never changes in 200 draws would mean bits not taken from the generator
  // (the chance that a random one does is 16^-199).
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at == 8 || at == 13 || at == 14 || at == 18 || at == 23) continue;
    EXPECT_GT(digits[at].size(), 1u) << "position " << at;
  }
}

}  // namespace
}  // namespace mykestrix::privileged
