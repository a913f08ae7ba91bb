#pragma once
// Counts rendered and skipped frames and logs them once per second while started
// (thread "vistrel-fps").

#include <atomic>
#include <cstdint>

#include "util/thread.h"
#include "util/tick.h"

namespace kxmirror {

struct vl_fps_counter {
  vl_thread thread;
  vl_mutex mutex;
  vl_cond state_cond;
  bool thread_started = false;
  // Read and written without the mutex by the frame producers.
  std::atomic<bool> started{false};
  bool interrupted = false;
  std::uint32_t nr_rendered = 0;
  std::uint32_t nr_skipped = 0;
  vl_tick next_timestamp = 0;      // end of the current interval
  vl_tick (*now)() = vl_tick_now;  // the clock (replaceable for tests)
};

bool vl_fps_counter_init(vl_fps_counter* counter);
void vl_fps_counter_destroy(vl_fps_counter* counter);
bool vl_fps_counter_start(vl_fps_counter* counter);
void vl_fps_counter_stop(vl_fps_counter* counter);
bool vl_fps_counter_is_started(vl_fps_counter* counter);
// Ends the thread (when started); join it afterwards.
void vl_fps_counter_interrupt(vl_fps_counter* counter);
void vl_fps_counter_join(vl_fps_counter* counter);
void vl_fps_counter_add_rendered_frame(vl_fps_counter* counter);
void vl_fps_counter_add_skipped_frame(vl_fps_counter* counter);

}  // namespace kxmirror
