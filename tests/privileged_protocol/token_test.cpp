// The token comparison both programs use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "privileged/protocol/token.h"

namespace mykestrix::privileged {
namespace {

TEST(TokenComparison, EqualOnlyForTheSameBytes) {
  struct Case {
    std::string name;
    std::string a;
    std::string b;
    bool equal;
  };
  const std::vector<Case> cases{
      {"same text", "abc", "abc", true},
      {"both empty", "", "", true},
      {"last byte differs", "abc", "abd", false},
      {"longer second", "abc", "abcd", false},
      {"longer first", "abcd", "abc", false},
      {"empty against one byte", "", "a", false},
      {"prefix up to an embedded nul", std::string("ab\0c", 4), "ab", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(constant_time_equals(c.a, c.b), c.equal);
    EXPECT_EQ(constant_time_equals(c.b, c.a), c.equal);
  }
}

}  // namespace
}  // namespace mykestrix::privileged
