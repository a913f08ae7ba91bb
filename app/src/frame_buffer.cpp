#include "frame_buffer.h"

#include <utility>

extern "C" {
#include <libavutil/frame.h>
}

#include "util/log.h"

namespace kxmirror {

bool vl_frame_buffer_init(vl_frame_buffer* fb) {
  fb->pending_frame = av_frame_alloc();
  fb->tmp_frame = av_frame_alloc();
  if (!fb->pending_frame || !fb->tmp_frame) {
    LOG_OOM();
    av_frame_free(&fb->pending_frame);
    av_frame_free(&fb->tmp_frame);
    return false;
  }
  fb->pending_consumed = true;
  return true;
}

void vl_frame_buffer_destroy(vl_frame_buffer* fb) {
  av_frame_free(&fb->pending_frame);
  av_frame_free(&fb->tmp_frame);
}

bool vl_frame_buffer_push(vl_frame_buffer* fb, const AVFrame* frame, bool* previous_skipped) {
  int ret = av_frame_ref(fb->tmp_frame, frame);
  if (ret) {
    LOGE("Could not ref frame: %d", ret);
    return false;
  }
  // The new frame becomes the pending one; the old pending one goes to tmp and is released.
  std::swap(fb->pending_frame, fb->tmp_frame);
  av_frame_unref(fb->tmp_frame);
  *previous_skipped = !fb->pending_consumed;
  fb->pending_consumed = false;
  return true;
}

void vl_frame_buffer_consume(vl_frame_buffer* fb, AVFrame* dst) {
  fb->pending_consumed = true;
  av_frame_move_ref(dst, fb->pending_frame);
}

bool vl_frame_buffer_has_frame(const vl_frame_buffer* fb) { return !fb->pending_consumed; }

}  // namespace kxmirror
