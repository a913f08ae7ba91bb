#pragma once
// Packet and frame sources: the sinks of one producer, at most two, called in the order they
// were added (closed in reverse).

#include <cstddef>

#include "media/sink.h"

namespace kxmirror {

inline constexpr std::size_t VL_SOURCE_MAX_SINKS = 2;

struct vl_packet_source {
  vl_packet_sink* sinks[VL_SOURCE_MAX_SINKS] = {};
  std::size_t count = 0;
};

struct vl_frame_source {
  vl_frame_sink* sinks[VL_SOURCE_MAX_SINKS] = {};
  std::size_t count = 0;
};

void vl_packet_source_init(vl_packet_source* source);
// Appends a sink; a third one is a programming error (asserted).
void vl_packet_source_add_sink(vl_packet_source* source, vl_packet_sink* sink);
// Opens each sink in order; when one fails, closes those opened before it (in reverse order)
// and returns false.
bool vl_packet_source_sinks_open(vl_packet_source* source, AVCodecContext* ctx, const vl_stream_session* session);
// Closes every sink in reverse order.
void vl_packet_source_sinks_close(vl_packet_source* source);
// Pushes to each sink in order; the first refusal stops there and returns false.
bool vl_packet_source_sinks_push(vl_packet_source* source, const AVPacket* packet);
// push_session on each sink that has it; the first refusal returns false.
bool vl_packet_source_sinks_push_session(vl_packet_source* source, const vl_stream_session* session);
// disable on each sink that has it.
void vl_packet_source_sinks_disable(vl_packet_source* source);

void vl_frame_source_init(vl_frame_source* source);
void vl_frame_source_add_sink(vl_frame_source* source, vl_frame_sink* sink);
bool vl_frame_source_sinks_open(vl_frame_source* source, const AVCodecContext* ctx, const vl_stream_session* session);
void vl_frame_source_sinks_close(vl_frame_source* source);
bool vl_frame_source_sinks_push(vl_frame_source* source, const AVFrame* frame);
bool vl_frame_source_sinks_push_session(vl_frame_source* source, const vl_stream_session* session);

}  // namespace kxmirror
