#pragma once
// The one-frame hand-off between the decoder thread and the main thread: a push swaps a new
// reference in (the previous pending frame is released), a consume moves the pending frame out.
// No picture data is copied. The caller holds the screen's mutex around both.

struct AVFrame;

namespace kxmirror {

struct vl_frame_buffer {
  AVFrame* pending_frame = nullptr;
  AVFrame* tmp_frame = nullptr;
  bool pending_consumed = true;
};

bool vl_frame_buffer_init(vl_frame_buffer* fb);
void vl_frame_buffer_destroy(vl_frame_buffer* fb);
// previous_skipped is set when the previous pending frame was never consumed.
bool vl_frame_buffer_push(vl_frame_buffer* fb, const AVFrame* frame, bool* previous_skipped);
void vl_frame_buffer_consume(vl_frame_buffer* fb, AVFrame* dst);
bool vl_frame_buffer_has_frame(const vl_frame_buffer* fb);

}  // namespace kxmirror
