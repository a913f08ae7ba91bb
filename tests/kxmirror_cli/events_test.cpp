// Session events and the main-thread runner, on the window library's real event queue.

#include <gtest/gtest.h>

#include <SDL2/SDL_events.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "events.h"
#include "support/log_capture.h"

namespace kxmirror {
namespace {

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vl_sdl_init_events());
    ASSERT_TRUE(vl_main_thread_init());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    vl_main_thread_destroy();
    vl_sdl_quit_events();
  }
};

TEST_F(EventsTest, PushedEventsArriveWithTheirData) {
  int payload = 5;
  ASSERT_TRUE(vl_push_event(VL_EVENT_SERVER_CONNECTED));
  ASSERT_TRUE(vl_push_event_with_data(VL_EVENT_DISCONNECTED_ICON_LOADED, &payload));
  SDL_Event event;
  ASSERT_TRUE(vl_sdl_wait_event(&event));
  EXPECT_EQ(vl_sdl_event_type(&event), 0x8004u);
  EXPECT_EQ(vl_sdl_event_user_data1(&event), nullptr);
  ASSERT_TRUE(vl_sdl_wait_event(&event));
  EXPECT_EQ(vl_sdl_event_type(&event), 0x800au);
  EXPECT_EQ(vl_sdl_event_user_data1(&event), &payload);
}

TEST_F(EventsTest, EventNumbersFollowTheUserRange) {
  EXPECT_EQ(VL_EVENT_NEW_FRAME, 0x8000u);
  EXPECT_EQ(VL_EVENT_DEVICE_DISCONNECTED, 0x8002u);
  EXPECT_EQ(VL_EVENT_AOA_OPEN_ERROR, 0x8009u);
  EXPECT_EQ(VL_EVENT_DISCONNECTED_TIMEOUT, 0x800bu);
  EXPECT_EQ(SDL_EVENT_QUIT, static_cast<std::uint32_t>(SDL_QUIT));
}

struct main_call {
  std::thread::id ran_on;
  std::atomic<int> calls{0};
};

void record_call(void* userdata) {
  auto* call = static_cast<main_call*>(userdata);
  call->ran_on = std::this_thread::get_id();
  ++call->calls;
}

TEST_F(EventsTest, FunctionsFromOtherThreadsRunOnTheMainThreadDuringTheWait) {
  main_call call;
  std::thread other([&] {
    EXPECT_TRUE(vl_run_on_main_thread(record_call, &call, false));
    // Then an ordinary event, which ends the wait below.
    EXPECT_TRUE(vl_push_event(VL_EVENT_OPEN_WINDOW));
  });
  SDL_Event event;
  ASSERT_TRUE(vl_sdl_wait_event(&event));
  other.join();
  // The wake-up event used for the function is not handed to the caller.
  EXPECT_EQ(vl_sdl_event_type(&event), static_cast<std::uint32_t>(VL_EVENT_OPEN_WINDOW));
  EXPECT_EQ(call.calls, 1);
  EXPECT_EQ(call.ran_on, std::this_thread::get_id());
}

TEST_F(EventsTest, StopRunsWhatIsQueuedThenRefuses) {
  main_call call;
  std::thread other([&] { EXPECT_TRUE(vl_run_on_main_thread(record_call, &call, false)); });
  other.join();
  EXPECT_EQ(call.calls, 0);
  vl_main_thread_stop();
  EXPECT_EQ(call.calls, 1);
  std::thread late([&] { EXPECT_FALSE(vl_run_on_main_thread(record_call, &call, false)); });
  late.join();
  vl_sdl_pump_events();
  EXPECT_EQ(call.calls, 1);
}

TEST_F(EventsTest, InterruptSignalBecomesAQuitEvent) {
  // The library takes over SIGINT only from its default disposition; a test runner started
  // in the background may have it ignored.
  vl_sdl_quit_events();
  struct sigaction previous;
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGINT, &dfl, &previous);
  ASSERT_TRUE(vl_sdl_init_events());
  struct sigaction installed;
  sigaction(SIGINT, nullptr, &installed);
  ASSERT_NE(installed.sa_handler, SIG_DFL) << "the event subsystem did not take SIGINT";

  std::raise(SIGINT);
  SDL_Event event;
  ASSERT_EQ(SDL_WaitEventTimeout(&event, 5000), 1);
  EXPECT_EQ(vl_sdl_event_type(&event), SDL_EVENT_QUIT);

  vl_sdl_quit_events();
  sigaction(SIGINT, &previous, nullptr);
  ASSERT_TRUE(vl_sdl_init_events());
}

TEST(EventsWithoutQueue, AFailedPushLogsTheEventName) {
  testing::log_capture capture;
  EXPECT_FALSE(vl_push_event(VL_EVENT_NEW_FRAME));
  auto errors = capture.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Could not post VL_EVENT_NEW_FRAME event: ", 0), 0u) << errors[0];
}

}  // namespace
}  // namespace kxmirror
