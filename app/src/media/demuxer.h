#pragma once
// The demuxer reads one media stream of the device server from its socket, on the thread
// "vistrel-demuxer": the codec identifier, (video) the session header, then 12-byte headers,
// each a session header or a media packet followed by its payload. Every integer is
// big-endian. It opens the codec context and hands each packet, in order, to its sinks.
//
// Lifecycle: vl_demuxer_init, sinks added to demuxer->packet_source, vl_demuxer_start; the
// owner stops it by interrupting its socket; on_ended is called exactly once, from the demuxer
// thread, after the sinks were closed; then vl_demuxer_join.

#include <cstddef>

#include "media/source.h"
#include "util/net.h"
#include "util/thread.h"

namespace kxmirror {

enum vl_demuxer_status {
  VL_DEMUXER_STATUS_EOS = 0,       // the stream ended
  VL_DEMUXER_STATUS_DISABLED = 1,  // the device disabled the stream
  VL_DEMUXER_STATUS_ERROR = 2,     // any failure
};

// The largest payload a stream may announce. A device never sends more; a larger length is
// refused before anything is allocated.
inline constexpr std::size_t VL_DEMUXER_MAX_VIDEO_PACKET = 64 * 1024 * 1024;
inline constexpr std::size_t VL_DEMUXER_MAX_AUDIO_PACKET = 1024 * 1024;

struct vl_demuxer;

struct vl_demuxer_callbacks {
  void (*on_ended)(vl_demuxer* demuxer, vl_demuxer_status status, void* userdata);
};

struct vl_demuxer {
  const char* name = nullptr;  // "video" or "audio", in every log line
  vl_socket socket = nullptr;  // owned by the session
  vl_packet_source packet_source;
  vl_thread thread;
  const vl_demuxer_callbacks* cbs = nullptr;
  void* cbs_userdata = nullptr;
};

void vl_demuxer_init(vl_demuxer* demuxer, const char* name, vl_socket socket, const vl_demuxer_callbacks* cbs,
                     void* cbs_userdata);
bool vl_demuxer_start(vl_demuxer* demuxer);
void vl_demuxer_join(vl_demuxer* demuxer);

}  // namespace kxmirror
