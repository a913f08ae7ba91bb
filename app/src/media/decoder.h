#pragma once
// The decoder: a packet sink that decodes with the demuxer's codec context, on the demuxer's
// thread, and hands every frame to its frame source (the screen, the delay buffer or the
// audio player).

#include <cstdint>

#include "media/sink.h"
#include "media/source.h"

namespace kxmirror {

struct vl_decoder : vl_packet_sink {
  vl_frame_source frame_source;
  const char* name = nullptr;     // "video" or "audio"
  AVCodecContext* ctx = nullptr;  // borrowed from the demuxer
  AVFrame* frame = nullptr;       // reused for every frame
  vl_stream_session expected{};   // the latest session header
  std::uint16_t last_width = 0;   // the previous video frame's size
  std::uint16_t last_height = 0;
};

// Sets the name, an empty frame source and the packet-sink operations. The session adds the
// frame sinks to decoder->frame_source.
void vl_decoder_init(vl_decoder* decoder, const char* name);

}  // namespace kxmirror
