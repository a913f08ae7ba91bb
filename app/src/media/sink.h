#pragma once
// The media path is a small graph: producers (demuxers, decoders) hold a source of at most two
// sinks, and each consumer implements one of the two sink interfaces below as a table of
// operations. A consumer derives from the sink record, so an operation recovers its object with
// a static_cast. Optional operations may be null; a source then skips that sink for them.
//
// Every operation runs on the producing demuxer's thread, in stream order. A sink that hands
// data to another thread does its own locking.

#include <cstdint>

struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace kxmirror {

// What a video session header tells the sinks.
struct vl_stream_session {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // A frame-size change after this header does not resize the window.
  bool keep_window_size = false;
};

struct vl_packet_sink;

struct vl_packet_sink_ops {
  // Once before any push; session is the initial video session, null for audio.
  bool (*open)(vl_packet_sink* sink, AVCodecContext* ctx, const vl_stream_session* session);
  // Once at the end, only if open succeeded.
  void (*close)(vl_packet_sink* sink);
  // One packet (a configuration packet has pts AV_NOPTS_VALUE); false stops the stream.
  bool (*push)(vl_packet_sink* sink, const AVPacket* packet);
  // Optional: a later session header.
  bool (*push_session)(vl_packet_sink* sink, const vl_stream_session* session);
  // Optional: the stream will never deliver anything.
  void (*disable)(vl_packet_sink* sink);
};

struct vl_packet_sink {
  const vl_packet_sink_ops* ops = nullptr;
};

struct vl_frame_sink;

struct vl_frame_sink_ops {
  bool (*open)(vl_frame_sink* sink, const AVCodecContext* ctx, const vl_stream_session* session);
  void (*close)(vl_frame_sink* sink);
  bool (*push)(vl_frame_sink* sink, const AVFrame* frame);
  // Optional.
  bool (*push_session)(vl_frame_sink* sink, const vl_stream_session* session);
};

struct vl_frame_sink {
  const vl_frame_sink_ops* ops = nullptr;
};

}  // namespace kxmirror
