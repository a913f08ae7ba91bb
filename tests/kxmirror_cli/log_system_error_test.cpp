// The system error line with this system's codes (Windows: tests/kxmirror_windows/core_test.cpp).

#include <gtest/gtest.h>

#include <cerrno>

#include "support/log_capture.h"
#include "util/log.h"

namespace kxmirror {
namespace {

TEST(Log, SystemErrorLineAndUnknownCodes) {
  testing::log_capture capture;
  EXPECT_TRUE(vl_log_system_error("connect", ECONNREFUSED));
  EXPECT_FALSE(vl_log_system_error("connect", 99999));
  auto errors = capture.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "connect: [111] Connection refused");
}

}  // namespace
}  // namespace kxmirror
