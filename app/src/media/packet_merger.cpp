#include "media/packet_merger.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "util/log.h"

namespace kxmirror {

void vl_packet_merger_init(vl_packet_merger* merger) {
  merger->config = nullptr;
  merger->config_size = 0;
}

bool vl_packet_merger_merge(vl_packet_merger* merger, AVPacket* packet) {
  if (packet->pts == AV_NOPTS_VALUE) {
    std::free(merger->config);
    merger->config = nullptr;
    merger->config_size = 0;
    auto size = static_cast<std::size_t>(packet->size);
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size));
    if (!copy) {
      LOG_OOM();
      return false;
    }
    std::memcpy(copy, packet->data, size);
    merger->config = copy;
    merger->config_size = size;
    return true;
  }
  if (!merger->config) {
    return true;
  }
  int media_size = packet->size;
  if (av_grow_packet(packet, static_cast<int>(merger->config_size))) {
    LOG_OOM();
    return false;
  }
  std::memmove(packet->data + merger->config_size, packet->data, static_cast<std::size_t>(media_size));
  std::memcpy(packet->data, merger->config, merger->config_size);
  std::free(merger->config);
  merger->config = nullptr;
  merger->config_size = 0;
  return true;
}

void vl_packet_merger_destroy(vl_packet_merger* merger) {
  std::free(merger->config);
  merger->config = nullptr;
  merger->config_size = 0;
}

}  // namespace kxmirror
