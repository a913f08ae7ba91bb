#pragma once
// For H.264 and H.265 the device sends the codec configuration (SPS/PPS) as a packet of its
// own; the decoder wants it in front of the media packet that follows. The merger keeps the
// latest configuration until then.

#include <cstddef>
#include <cstdint>

struct AVPacket;

namespace kxmirror {

struct vl_packet_merger {
  std::uint8_t* config = nullptr;  // owned, or none
  std::size_t config_size = 0;
};

void vl_packet_merger_init(vl_packet_merger* merger);
// A configuration packet (pts AV_NOPTS_VALUE) replaces the pending configuration and stays as
// it is; a media packet gets the pending configuration prepended, which is then dropped.
// False (logged) when memory runs out.
bool vl_packet_merger_merge(vl_packet_merger* merger, AVPacket* packet);
void vl_packet_merger_destroy(vl_packet_merger* merger);

}  // namespace kxmirror
