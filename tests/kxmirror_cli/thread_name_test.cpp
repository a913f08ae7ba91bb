// The thread's name as this system shows it (Windows: tests/kxmirror_windows/core_test.cpp).

#include <gtest/gtest.h>

#include <pthread.h>

#include "util/thread.h"

namespace kxmirror {
namespace {

TEST(Thread, RunsTheFunctionUnderItsNameAndJoinsItsResult) {
  struct data {
    char name[32] = {};
    int value = 0;
  } d;
  vl_thread thread;
  ASSERT_TRUE(vl_thread_create(
      &thread,
      [](void* p) {
        auto* dd = static_cast<data*>(p);
        pthread_getname_np(pthread_self(), dd->name, sizeof(dd->name));
        dd->value = 42;
        return 7;
      },
      "vistrel-test", &d));
  EXPECT_EQ(vl_thread_join(&thread), 7);
  EXPECT_EQ(d.value, 42);
  EXPECT_STREQ(d.name, "vistrel-test");
}

}  // namespace
}  // namespace kxmirror
