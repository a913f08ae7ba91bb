#pragma once
// The delay buffer sits between the video decoder and the screen: a frame sink that queues
// the decoded frames and a frame source that releases each one, on the thread "vistrel-dbuf",
// at the local time of its device timestamp plus the delay (through a running clock), so that
// network jitter is smoothed at the cost of latency. With first_frame_asap the first frame
// after open goes through at once.
//
// Lifecycle: vl_delay_buffer_init, downstream sinks added to buffer->frame_source, then the
// frame-sink open (starts the thread), pushes on the decoder's thread, close (stops and joins
// the thread and drops what is still queued). A refused downstream push stops the buffer for
// good: every later push returns false.

#include <deque>

#include "media/clock.h"
#include "media/sink.h"
#include "media/source.h"
#include "util/thread.h"

namespace kxmirror {

// The buffer's time source; tests put their own in its place.
using vl_delay_buffer_tick_fn = vl_tick (*)(void* userdata);

struct vl_delay_buffer_item {
  AVFrame* frame = nullptr;  // owned; null for a session record
  vl_stream_session session{};
};

struct vl_delay_buffer : vl_frame_sink {
  vl_frame_source frame_source;
  vl_tick delay = 0;  // > 0
  bool first_frame_asap = false;

  vl_delay_buffer_tick_fn now = nullptr;
  void* now_userdata = nullptr;

  vl_thread thread;
  vl_mutex mutex;
  vl_cond queue_cond;  // an item was queued, or stopped
  vl_cond wait_cond;   // a frame was pushed (the clock moved), or stopped
  vl_clock clock;
  std::deque<vl_delay_buffer_item> queue;
  bool stopped = false;
};

void vl_delay_buffer_init(vl_delay_buffer* buffer, vl_tick delay, bool first_frame_asap);
// Replaces the monotonic tick as the buffer's notion of now (before open).
void vl_delay_buffer_set_tick(vl_delay_buffer* buffer, vl_delay_buffer_tick_fn now, void* userdata);

}  // namespace kxmirror
