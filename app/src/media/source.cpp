#include "media/source.h"

#include <cassert>

namespace kxmirror {

namespace {

// The operations are the same for both kinds of source; only the sink type differs.
template <typename Source, typename Sink>
void add_sink(Source* source, Sink* sink) {
  assert(source->count < VL_SOURCE_MAX_SINKS);
  assert(sink && sink->ops);
  source->sinks[source->count++] = sink;
}

template <typename Source, typename Ctx>
bool sinks_open(Source* source, Ctx* ctx, const vl_stream_session* session) {
  for (std::size_t i = 0; i < source->count; ++i) {
    auto* sink = source->sinks[i];
    if (!sink->ops->open(sink, ctx, session)) {
      while (i-- > 0) {
        source->sinks[i]->ops->close(source->sinks[i]);
      }
      return false;
    }
  }
  return true;
}

template <typename Source>
void sinks_close(Source* source) {
  for (std::size_t i = source->count; i-- > 0;) {
    source->sinks[i]->ops->close(source->sinks[i]);
  }
}

template <typename Source, typename Item>
bool sinks_push(Source* source, const Item* item) {
  for (std::size_t i = 0; i < source->count; ++i) {
    auto* sink = source->sinks[i];
    if (!sink->ops->push(sink, item)) {
      return false;
    }
  }
  return true;
}

template <typename Source>
bool sinks_push_session(Source* source, const vl_stream_session* session) {
  for (std::size_t i = 0; i < source->count; ++i) {
    auto* sink = source->sinks[i];
    if (sink->ops->push_session && !sink->ops->push_session(sink, session)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void vl_packet_source_init(vl_packet_source* source) { *source = {}; }

void vl_packet_source_add_sink(vl_packet_source* source, vl_packet_sink* sink) { add_sink(source, sink); }

bool vl_packet_source_sinks_open(vl_packet_source* source, AVCodecContext* ctx, const vl_stream_session* session) {
  return sinks_open(source, ctx, session);
}

void vl_packet_source_sinks_close(vl_packet_source* source) { sinks_close(source); }

bool vl_packet_source_sinks_push(vl_packet_source* source, const AVPacket* packet) {
  return sinks_push(source, packet);
}

bool vl_packet_source_sinks_push_session(vl_packet_source* source, const vl_stream_session* session) {
  return sinks_push_session(source, session);
}

void vl_packet_source_sinks_disable(vl_packet_source* source) {
  for (std::size_t i = 0; i < source->count; ++i) {
    vl_packet_sink* sink = source->sinks[i];
    if (sink->ops->disable) {
      sink->ops->disable(sink);
    }
  }
}

void vl_frame_source_init(vl_frame_source* source) { *source = {}; }

void vl_frame_source_add_sink(vl_frame_source* source, vl_frame_sink* sink) { add_sink(source, sink); }

bool vl_frame_source_sinks_open(vl_frame_source* source, const AVCodecContext* ctx, const vl_stream_session* session) {
  return sinks_open(source, ctx, session);
}

void vl_frame_source_sinks_close(vl_frame_source* source) { sinks_close(source); }

bool vl_frame_source_sinks_push(vl_frame_source* source, const AVFrame* frame) { return sinks_push(source, frame); }

bool vl_frame_source_sinks_push_session(vl_frame_source* source, const vl_stream_session* session) {
  return sinks_push_session(source, session);
}

}  // namespace kxmirror
