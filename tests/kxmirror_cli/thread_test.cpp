// Threads, timed waits and the timeout thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "util/thread.h"
#include "util/timeout.h"

namespace kxmirror {
namespace {

struct waiter {
  vl_mutex mutex;
  vl_cond cond;
  waiter() {
    EXPECT_TRUE(vl_mutex_init(&mutex));
    EXPECT_TRUE(vl_cond_init(&cond));
  }
  ~waiter() {
    vl_cond_destroy(&cond);
    vl_mutex_destroy(&mutex);
  }
};

TEST(CondTimedwait, APassedDeadlineReturnsAtOnce) {
  waiter w;
  vl_mutex_lock(&w.mutex);
  vl_tick start = vl_tick_now();
  EXPECT_FALSE(vl_cond_timedwait(&w.cond, &w.mutex, start - 1000));
  EXPECT_FALSE(vl_cond_timedwait(&w.cond, &w.mutex, start));
  EXPECT_LT(vl_tick_now() - start, VL_TICK_FROM_MS(5));
  vl_mutex_unlock(&w.mutex);
}

TEST(CondTimedwait, ANearDeadlineIsRoundedUpToAMillisecond) {
  waiter w;
  vl_mutex_lock(&w.mutex);
  // Less than a millisecond ahead: a wait cut down to whole milliseconds would not wait at all.
  vl_tick start = vl_tick_now();
  bool signalled = vl_cond_timedwait(&w.cond, &w.mutex, start + 900);
  vl_tick elapsed = vl_tick_now() - start;
  vl_mutex_unlock(&w.mutex);
  EXPECT_FALSE(signalled);
  EXPECT_GE(elapsed, VL_TICK_FROM_MS(1));
}

TEST(CondTimedwait, ASignalBeforeTheDeadlineReturnsTrue) {
  struct shared {
    waiter w;
    bool flag = false;
  } s;
  vl_thread thread;
  vl_mutex_lock(&s.w.mutex);
  ASSERT_TRUE(vl_thread_create(
      &thread,
      [](void* p) {
        auto* ss = static_cast<shared*>(p);
        vl_mutex_lock(&ss->w.mutex);
        ss->flag = true;
        vl_cond_signal(&ss->w.cond);
        vl_mutex_unlock(&ss->w.mutex);
        return 0;
      },
      "vistrel-test", &s));
  vl_tick deadline = vl_tick_now() + VL_TICK_FROM_SEC(10);
  bool signalled = true;
  while (!s.flag && signalled) {
    signalled = vl_cond_timedwait(&s.w.cond, &s.w.mutex, deadline);
  }
  vl_mutex_unlock(&s.w.mutex);
  vl_thread_join(&thread);
  EXPECT_TRUE(s.flag);
  EXPECT_TRUE(signalled);
  EXPECT_LT(vl_tick_now(), deadline);
}

struct timeout_probe {
  std::atomic<int> calls{0};
  std::atomic<vl_tick> called_at{0};
};

void on_timeout(vl_timeout*, void* userdata) {
  auto* probe = static_cast<timeout_probe*>(userdata);
  probe->called_at = vl_tick_now();
  ++probe->calls;
}

TEST(Timeout, CallsBackOnceTheDeadlinePasses) {
  vl_timeout timeout;
  timeout_probe probe;
  ASSERT_TRUE(vl_timeout_init(&timeout));
  vl_tick deadline = vl_tick_now() + VL_TICK_FROM_MS(50);
  ASSERT_TRUE(vl_timeout_start(&timeout, deadline, on_timeout, &probe));
  vl_timeout_join(&timeout);
  vl_timeout_destroy(&timeout);
  EXPECT_EQ(probe.calls, 1);
  EXPECT_GE(probe.called_at.load(), deadline);
}

TEST(Timeout, StoppedBeforeTheDeadlineDoesNotCallBack) {
  vl_timeout timeout;
  timeout_probe probe;
  ASSERT_TRUE(vl_timeout_init(&timeout));
  vl_tick start = vl_tick_now();
  ASSERT_TRUE(vl_timeout_start(&timeout, start + VL_TICK_FROM_SEC(30), on_timeout, &probe));
  vl_timeout_stop(&timeout);
  vl_timeout_join(&timeout);
  vl_timeout_destroy(&timeout);
  EXPECT_EQ(probe.calls, 0);
  EXPECT_LT(vl_tick_now() - start, VL_TICK_FROM_SEC(5));
}

}  // namespace
}  // namespace kxmirror
