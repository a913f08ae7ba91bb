#pragma once
// The recorder writes the device's video and audio streams, as they arrive and without
// re-encoding, into a container file. It is two packet sinks (one on each demuxer) that queue
// the packets; its thread "vistrel-recorder" writes the header once both streams are
// configured, then interleaves the packets with timestamps relative to the first one, and the
// trailer when a stream ends or the session stops it. on_ended reports success or failure.
//
// Lifecycle: vl_recorder_init, vl_recorder_start (makes the output context, so that a sink's
// open always finds it, then starts the thread), the sinks added to the demuxers, which are
// started after it; vl_recorder_stop, vl_recorder_join, vl_recorder_destroy.

#include <cstdint>
#include <deque>
#include <string>

#include "media/sink.h"
#include "options.h"
#include "util/thread.h"

struct AVFormatContext;

namespace kxmirror {

struct vl_recorder;

struct vl_recorder_callbacks {
  void (*on_ended)(vl_recorder* recorder, bool success, void* userdata);
};

// The muxer name of a container ("mp4", "matroska", ...).
const char* vl_recorder_muxer_name(vl_record_format format);

struct vl_recorder_video_sink : vl_packet_sink {
  vl_recorder* recorder = nullptr;
};

struct vl_recorder_audio_sink : vl_packet_sink {
  vl_recorder* recorder = nullptr;
};

struct vl_recorder {
  vl_recorder_video_sink video_sink;  // ops set only if video is recorded
  vl_recorder_audio_sink audio_sink;  // ops set only if audio is recorded

  bool video = false;
  bool audio = false;        // false once the device disabled the audio stream
  unsigned orientation = 0;  // quarter turns, 0 to 3
  std::string filename;
  vl_record_format format = VL_RECORD_FORMAT_AUTO;

  AVFormatContext* ctx = nullptr;  // made by start, written by the thread
  vl_thread thread;
  vl_mutex mutex;
  vl_cond cond;
  bool stopped = false;
  std::deque<AVPacket*> video_queue;
  std::deque<AVPacket*> audio_queue;

  bool video_init = false;
  bool audio_init = false;
  bool audio_expects_config_packet = false;  // false for raw audio
  int video_stream_index = -1;
  int audio_stream_index = -1;

  const vl_recorder_callbacks* cbs = nullptr;
  void* cbs_userdata = nullptr;
};

bool vl_recorder_init(vl_recorder* recorder, const char* filename, vl_record_format format, bool video, bool audio,
                      vl_orientation orientation, const vl_recorder_callbacks* cbs, void* cbs_userdata);
bool vl_recorder_start(vl_recorder* recorder);
void vl_recorder_stop(vl_recorder* recorder);
void vl_recorder_join(vl_recorder* recorder);
void vl_recorder_destroy(vl_recorder* recorder);

}  // namespace kxmirror
