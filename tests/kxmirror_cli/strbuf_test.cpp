#include <gtest/gtest.h>

#include "util/memory.h"
#include "util/strbuf.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace kxmirror {
namespace {

TEST(Strbuf, AppendsAndGrowsByHalfTheCapacityPlusWhatIsNeeded) {
  vl_strbuf buf;
  ASSERT_TRUE(vl_strbuf_init(&buf, 4));
  EXPECT_EQ(buf.cap, 4u);
  ASSERT_TRUE(vl_strbuf_append_str(&buf, "abc"));
  EXPECT_EQ(buf.cap, 4u);
  // 3 + 5 does not fit in 4: the capacity becomes 5 + 4 * 3 / 2.
  ASSERT_TRUE(vl_strbuf_append(&buf, "defgh", 5));
  EXPECT_EQ(buf.cap, 11u);
  EXPECT_EQ(buf.s, "abcdefgh");
  ASSERT_TRUE(vl_strbuf_append_n(&buf, '-', 3));
  EXPECT_EQ(buf.cap, 11u);
  // One character that does not fit: one and a half times the capacity, plus one.
  ASSERT_TRUE(vl_strbuf_append_char(&buf, '!'));
  EXPECT_EQ(buf.cap, 17u);
  EXPECT_EQ(buf.s, "abcdefgh---!");
  EXPECT_EQ(buf.s.c_str()[buf.s.size()], '\0');
}

TEST(Strbuf, StartsEmptyWithZeroCapacity) {
  vl_strbuf buf;
  ASSERT_TRUE(vl_strbuf_init(&buf, 0));
  ASSERT_TRUE(vl_strbuf_append_char(&buf, 'x'));
  EXPECT_EQ(buf.cap, 1u);
  EXPECT_EQ(buf.s, "x");
}

TEST(AllocArray, RefusesAProductThatOverflows) {
  errno = 0;
  EXPECT_EQ(vl_allocarray(SIZE_MAX / 2, 3), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  void* p = vl_allocarray(16, 4);
  ASSERT_NE(p, nullptr);
  errno = 0;
  EXPECT_EQ(vl_reallocarray(p, SIZE_MAX, 2), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  // The old block is left untouched on refusal.
  p = vl_reallocarray(p, 32, 4);
  ASSERT_NE(p, nullptr);
  std::free(p);
}

}  // namespace
}  // namespace kxmirror
