#include "fps_counter.h"

#include "util/log.h"

namespace kxmirror {

namespace {

constexpr vl_tick FPS_COUNTER_INTERVAL = VL_TICK_FROM_SEC(1);

void display_fps(vl_fps_counter* counter) {
  if (counter->nr_skipped) {
    LOGI("%u fps (+%u frames skipped)", counter->nr_rendered, counter->nr_skipped);
  } else {
    LOGI("%u fps", counter->nr_rendered);
  }
}

// Moves the interval end to the first whole second after now.
void advance_next_timestamp(vl_fps_counter* counter, vl_tick now) {
  vl_tick elapsed_intervals = (now - counter->next_timestamp) / FPS_COUNTER_INTERVAL + 1;
  counter->next_timestamp += elapsed_intervals * FPS_COUNTER_INTERVAL;
}

// Under the mutex: closes the interval when it ended, then counts the frame.
void add_frame(vl_fps_counter* counter, bool rendered) {
  vl_tick now = counter->now();
  if (now >= counter->next_timestamp) {
    display_fps(counter);
    advance_next_timestamp(counter, now);
    counter->nr_rendered = 0;
    counter->nr_skipped = 0;
  }
  if (rendered) {
    ++counter->nr_rendered;
  } else {
    ++counter->nr_skipped;
  }
}

int run_fps_counter(void* data) {
  auto* counter = static_cast<vl_fps_counter*>(data);
  vl_mutex_lock(&counter->mutex);
  while (!counter->interrupted) {
    while (!counter->interrupted && !counter->started) {
      vl_cond_wait(&counter->state_cond, &counter->mutex);
    }
    while (!counter->interrupted && counter->started) {
      vl_tick now = counter->now();
      if (now >= counter->next_timestamp) {
        display_fps(counter);
        counter->nr_rendered = 0;
        counter->nr_skipped = 0;
        advance_next_timestamp(counter, now);
      }
      // The wait runs on the real clock for the time left on the counter's clock.
      vl_tick remaining = counter->next_timestamp - counter->now();
      vl_cond_timedwait(&counter->state_cond, &counter->mutex, vl_tick_now() + remaining);
    }
  }
  vl_mutex_unlock(&counter->mutex);
  return 0;
}

}  // namespace

bool vl_fps_counter_init(vl_fps_counter* counter) {
  if (!vl_mutex_init(&counter->mutex)) {
    return false;
  }
  if (!vl_cond_init(&counter->state_cond)) {
    vl_mutex_destroy(&counter->mutex);
    return false;
  }
  counter->thread_started = false;
  counter->started = false;
  return true;
}

void vl_fps_counter_destroy(vl_fps_counter* counter) {
  vl_cond_destroy(&counter->state_cond);
  vl_mutex_destroy(&counter->mutex);
}

bool vl_fps_counter_start(vl_fps_counter* counter) {
  vl_mutex_lock(&counter->mutex);
  counter->interrupted = false;
  counter->nr_rendered = 0;
  counter->nr_skipped = 0;
  counter->next_timestamp = counter->now() + FPS_COUNTER_INTERVAL;
  counter->started = true;
  vl_cond_signal(&counter->state_cond);
  vl_mutex_unlock(&counter->mutex);

  // The thread stays alive (idle) across stop and start.
  if (!counter->thread_started) {
    if (!vl_thread_create(&counter->thread, run_fps_counter, "vistrel-fps", counter)) {
      LOGE("Could not start FPS counter thread");
      return false;
    }
    counter->thread_started = true;
  }
  LOGI("FPS counter started");
  return true;
}

void vl_fps_counter_stop(vl_fps_counter* counter) {
  vl_mutex_lock(&counter->mutex);
  counter->started = false;
  vl_cond_signal(&counter->state_cond);
  vl_mutex_unlock(&counter->mutex);
  LOGI("FPS counter stopped");
}

bool vl_fps_counter_is_started(vl_fps_counter* counter) { return counter->started; }

void vl_fps_counter_interrupt(vl_fps_counter* counter) {
  if (!counter->thread_started) {
    return;
  }
  vl_mutex_lock(&counter->mutex);
  counter->interrupted = true;
  vl_cond_signal(&counter->state_cond);
  vl_mutex_unlock(&counter->mutex);
}

void vl_fps_counter_join(vl_fps_counter* counter) {
  if (counter->thread_started) {
    vl_thread_join(&counter->thread);
  }
}

void vl_fps_counter_add_rendered_frame(vl_fps_counter* counter) {
  if (!counter->started) {
    return;
  }
  vl_mutex_lock(&counter->mutex);
  add_frame(counter, true);
  vl_mutex_unlock(&counter->mutex);
}

void vl_fps_counter_add_skipped_frame(vl_fps_counter* counter) {
  if (!counter->started) {
    return;
  }
  vl_mutex_lock(&counter->mutex);
  add_frame(counter, false);
  vl_mutex_unlock(&counter->mutex);
}

}  // namespace kxmirror
