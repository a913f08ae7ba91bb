#include "media/delay_buffer.h"

#include <cassert>
#include <new>

extern "C" {
#include <libavutil/frame.h>
}

#include "util/log.h"

namespace kxmirror {

namespace {

vl_delay_buffer* as_buffer(vl_frame_sink* sink) { return static_cast<vl_delay_buffer*>(sink); }

vl_tick monotonic_now(void*) { return vl_tick_now(); }

vl_tick now_of(vl_delay_buffer* b) { return b->now(b->now_userdata); }

void free_queued_frames(vl_delay_buffer* b) {
  for (vl_delay_buffer_item& item : b->queue) {
    av_frame_free(&item.frame);
  }
  b->queue.clear();
}

// Waits on the wait condition until the buffer's own clock reaches deadline, or a signal.
// The condition waits on the monotonic tick, so the remaining time is carried over.
bool wait_until(vl_delay_buffer* b, vl_tick deadline) {
  vl_tick remaining = deadline - now_of(b);
  if (remaining <= 0) {
    return false;
  }
  return vl_cond_timedwait(&b->wait_cond, &b->mutex, vl_tick_now() + remaining);
}

// Holds the frame until its time; false when the buffer stopped meanwhile (the mutex is held
// on entry and on return).
bool wait_for_frame_time(vl_delay_buffer* b, const AVFrame* frame) {
  vl_tick latest = now_of(b) + b->delay;
  for (;;) {
    vl_tick target = vl_clock_to_system_time(&b->clock, frame->pts) + b->delay;
    bool signalled = wait_until(b, target < latest ? target : latest);
    if (b->stopped) {
      return false;
    }
    if (!signalled) {
      return true;  // the deadline passed
    }
    // A newer frame moved the clock: compute the target again.
  }
}

int run_buffering(void* userdata) {
  auto* b = static_cast<vl_delay_buffer*>(userdata);
  for (;;) {
    vl_mutex_lock(&b->mutex);
    while (!b->stopped && b->queue.empty()) {
      vl_cond_wait(&b->queue_cond, &b->mutex);
    }
    if (b->stopped) {
      vl_mutex_unlock(&b->mutex);
      break;
    }
    vl_delay_buffer_item item = b->queue.front();
    b->queue.pop_front();
    bool ok;
    if (!item.frame) {
      vl_mutex_unlock(&b->mutex);
      ok = vl_frame_source_sinks_push_session(&b->frame_source, &item.session);
    } else {
      if (!wait_for_frame_time(b, item.frame)) {
        av_frame_free(&item.frame);
        vl_mutex_unlock(&b->mutex);
        break;
      }
      vl_mutex_unlock(&b->mutex);
      ok = vl_frame_source_sinks_push(&b->frame_source, item.frame);
      av_frame_free(&item.frame);
    }
    if (!ok) {
      LOGE("Delayed packet could not be pushed, stopping");
      vl_lock_guard lock(&b->mutex);
      b->stopped = true;
      break;
    }
  }
  {
    vl_lock_guard lock(&b->mutex);
    free_queued_frames(b);
  }
  LOGD("Buffering thread ended");
  return 0;
}

bool buffer_open(vl_frame_sink* sink, const AVCodecContext* ctx, const vl_stream_session* session) {
  vl_delay_buffer* b = as_buffer(sink);
  if (!vl_mutex_init(&b->mutex)) {
    return false;
  }
  if (!vl_cond_init(&b->queue_cond)) {
    vl_mutex_destroy(&b->mutex);
    return false;
  }
  if (!vl_cond_init(&b->wait_cond)) {
    vl_cond_destroy(&b->queue_cond);
    vl_mutex_destroy(&b->mutex);
    return false;
  }
  vl_clock_init(&b->clock);
  b->stopped = false;
  b->queue.clear();
  if (!vl_frame_source_sinks_open(&b->frame_source, ctx, session)) {
    vl_cond_destroy(&b->wait_cond);
    vl_cond_destroy(&b->queue_cond);
    vl_mutex_destroy(&b->mutex);
    return false;
  }
  if (!vl_thread_create(&b->thread, run_buffering, "vistrel-dbuf", b)) {
    LOGE("Could not start buffering thread");
    vl_frame_source_sinks_close(&b->frame_source);
    vl_cond_destroy(&b->wait_cond);
    vl_cond_destroy(&b->queue_cond);
    vl_mutex_destroy(&b->mutex);
    return false;
  }
  return true;
}

void buffer_close(vl_frame_sink* sink) {
  vl_delay_buffer* b = as_buffer(sink);
  {
    vl_lock_guard lock(&b->mutex);
    b->stopped = true;
    vl_cond_signal(&b->queue_cond);
    vl_cond_signal(&b->wait_cond);
  }
  vl_thread_join(&b->thread);
  vl_frame_source_sinks_close(&b->frame_source);
  vl_cond_destroy(&b->wait_cond);
  vl_cond_destroy(&b->queue_cond);
  vl_mutex_destroy(&b->mutex);
}

// Appends an item under the mutex; false (with the out-of-memory line) when the queue cannot
// grow.
bool enqueue(vl_delay_buffer* b, const vl_delay_buffer_item& item) {
  try {
    b->queue.push_back(item);
  } catch (const std::bad_alloc&) {
    LOG_OOM();
    return false;
  }
  vl_cond_signal(&b->queue_cond);
  return true;
}

bool buffer_push(vl_frame_sink* sink, const AVFrame* frame) {
  vl_delay_buffer* b = as_buffer(sink);
  vl_mutex_lock(&b->mutex);
  if (b->stopped) {
    vl_mutex_unlock(&b->mutex);
    return false;
  }
  vl_clock_update(&b->clock, now_of(b), frame->pts);
  vl_cond_signal(&b->wait_cond);
  if (b->first_frame_asap && b->clock.range == 1) {
    vl_mutex_unlock(&b->mutex);
    return vl_frame_source_sinks_push(&b->frame_source, frame);
  }
  vl_delay_buffer_item item;
  item.frame = av_frame_clone(frame);
  if (!item.frame) {
    vl_mutex_unlock(&b->mutex);
    LOG_OOM();
    return false;
  }
  bool ok = enqueue(b, item);
  if (!ok) {
    av_frame_free(&item.frame);
  }
  vl_mutex_unlock(&b->mutex);
  return ok;
}

bool buffer_push_session(vl_frame_sink* sink, const vl_stream_session* session) {
  vl_delay_buffer* b = as_buffer(sink);
  vl_lock_guard lock(&b->mutex);
  if (b->stopped) {
    return false;
  }
  vl_delay_buffer_item item;
  item.session = *session;
  return enqueue(b, item);
}

const vl_frame_sink_ops delay_buffer_ops = {buffer_open, buffer_close, buffer_push, buffer_push_session};

}  // namespace

void vl_delay_buffer_init(vl_delay_buffer* buffer, vl_tick delay, bool first_frame_asap) {
  assert(delay > 0);
  buffer->ops = &delay_buffer_ops;
  buffer->delay = delay;
  buffer->first_frame_asap = first_frame_asap;
  buffer->now = monotonic_now;
  buffer->now_userdata = nullptr;
  vl_frame_source_init(&buffer->frame_source);
}

void vl_delay_buffer_set_tick(vl_delay_buffer* buffer, vl_delay_buffer_tick_fn now, void* userdata) {
  buffer->now = now;
  buffer->now_userdata = userdata;
}

}  // namespace kxmirror
