#include "media/recorder.h"

#include <cinttypes>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/time.h>
}

#include "util/log.h"

namespace kxmirror {

namespace {

constexpr AVRational MICROSECONDS = {1, 1000000};
constexpr std::int64_t LAST_VIDEO_PACKET_DURATION = 100000;  // µs

const char* orientation_name(unsigned quarter_turns) {
  static const char* const names[] = {"0", "90", "180", "270"};
  return names[quarter_turns & 3];
}

vl_recorder* of_video(vl_packet_sink* sink) { return static_cast<vl_recorder_video_sink*>(sink)->recorder; }
vl_recorder* of_audio(vl_packet_sink* sink) { return static_cast<vl_recorder_audio_sink*>(sink)->recorder; }

// A muxer whose comma-separated name list holds name, in FFmpeg's iteration order.
const AVOutputFormat* find_muxer(const char* name) {
  void* opaque = nullptr;
  std::size_t len = std::strlen(name);
  while (const AVOutputFormat* f = av_muxer_iterate(&opaque)) {
    const char* list = f->name;
    while (list && *list) {
      const char* comma = std::strchr(list, ',');
      std::size_t n = comma ? static_cast<std::size_t>(comma - list) : std::strlen(list);
      if (n == len && std::strncmp(list, name, len) == 0) {
        return f;
      }
      list = comma ? comma + 1 : nullptr;
    }
  }
  return nullptr;
}

void free_queue(std::deque<AVPacket*>* queue) {
  for (AVPacket* p : *queue) {
    av_packet_free(&p);
  }
  queue->clear();
}

AVPacket* take(std::deque<AVPacket*>* queue) {
  AVPacket* p = queue->front();
  queue->pop_front();
  return p;
}

// Adds a stream with the codec parameters of ctx; its index, or -1.
int add_stream(vl_recorder* r, const AVCodecContext* ctx) {
  AVStream* stream = avformat_new_stream(r->ctx, ctx->codec);
  if (!stream) {
    return -1;
  }
  if (avcodec_parameters_from_context(stream->codecpar, ctx) < 0) {
    return -1;
  }
  return stream->index;
}

bool video_open(vl_packet_sink* sink, AVCodecContext* ctx, const vl_stream_session*) {
  vl_recorder* r = of_video(sink);
  vl_lock_guard lock(&r->mutex);
  if (r->stopped || !r->ctx) {
    return false;
  }
  int index = add_stream(r, ctx);
  if (index < 0) {
    return false;
  }
  r->video_stream_index = index;
  if (r->orientation) {
    std::uint8_t* matrix =
        av_stream_new_side_data(r->ctx->streams[index], AV_PKT_DATA_DISPLAYMATRIX, sizeof(std::int32_t) * 9);
    if (!matrix) {
      LOG_OOM();
      return false;
    }
    av_display_rotation_set(reinterpret_cast<std::int32_t*>(matrix), r->orientation * 90.0);
    LOGI("Record orientation set to %s", orientation_name(r->orientation));
  }
  r->video_init = true;
  vl_cond_signal(&r->cond);
  return true;
}

bool audio_open(vl_packet_sink* sink, AVCodecContext* ctx, const vl_stream_session*) {
  vl_recorder* r = of_audio(sink);
  vl_lock_guard lock(&r->mutex);
  if (!r->ctx) {
    return false;  // the recorder thread already ended
  }
  int index = add_stream(r, ctx);
  if (index < 0) {
    return false;
  }
  r->audio_init = true;
  r->audio_expects_config_packet = ctx->codec_id != AV_CODEC_ID_PCM_S16LE;
  r->audio_stream_index = index;
  vl_cond_signal(&r->cond);
  return true;
}

// The end of either stream ends the recording.
void stop_from_sink(vl_recorder* r) {
  vl_lock_guard lock(&r->mutex);
  r->stopped = true;
  vl_cond_signal(&r->cond);
}

void video_close(vl_packet_sink* sink) { stop_from_sink(of_video(sink)); }
void audio_close(vl_packet_sink* sink) { stop_from_sink(of_audio(sink)); }

bool queue_packet(vl_recorder* r, std::deque<AVPacket*>* queue, int stream_index, const AVPacket* packet) {
  vl_lock_guard lock(&r->mutex);
  if (r->stopped) {
    return false;
  }
  AVPacket* copy = av_packet_clone(packet);
  if (!copy) {
    LOG_OOM();
    return false;
  }
  copy->stream_index = stream_index;
  try {
    queue->push_back(copy);
  } catch (const std::bad_alloc&) {
    LOG_OOM();
    av_packet_free(&copy);
    return false;
  }
  vl_cond_signal(&r->cond);
  return true;
}

bool video_push(vl_packet_sink* sink, const AVPacket* packet) {
  vl_recorder* r = of_video(sink);
  return queue_packet(r, &r->video_queue, r->video_stream_index, packet);
}

bool audio_push(vl_packet_sink* sink, const AVPacket* packet) {
  vl_recorder* r = of_audio(sink);
  return queue_packet(r, &r->audio_queue, r->audio_stream_index, packet);
}

void audio_disable(vl_packet_sink* sink) {
  vl_recorder* r = of_audio(sink);
  LOGW("Audio stream recording disabled");
  vl_lock_guard lock(&r->mutex);
  r->audio = false;
  r->audio_init = true;
  vl_cond_signal(&r->cond);
}

const vl_packet_sink_ops video_sink_ops = {video_open, video_close, video_push, nullptr, nullptr};
const vl_packet_sink_ops audio_sink_ops = {audio_open, audio_close, audio_push, nullptr, audio_disable};

// The configuration packet's payload becomes the stream's extradata. FFmpeg's readers may read
// up to AV_INPUT_BUFFER_PADDING_SIZE bytes past its end, so those are allocated and zeroed.
bool set_extradata(AVStream* stream, const AVPacket* packet) {
  auto* extradata =
      static_cast<std::uint8_t*>(av_mallocz(static_cast<std::size_t>(packet->size) + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!extradata) {
    LOG_OOM();
    return false;
  }
  std::memcpy(extradata, packet->data, static_cast<std::size_t>(packet->size));
  av_freep(&stream->codecpar->extradata);
  stream->codecpar->extradata = extradata;
  stream->codecpar->extradata_size = packet->size;
  return true;
}

// FLAC audio in the MP4 family (mp4, m4a).
bool needs_experimental_muxing(const vl_recorder* r) {
  if (r->audio_stream_index < 0 || std::strcmp(r->ctx->oformat->name, "mp4") != 0) {
    return false;
  }
  return r->ctx->streams[r->audio_stream_index]->codecpar->codec_id == AV_CODEC_ID_FLAC;
}

bool write_header(vl_recorder* r, const AVPacket* video_config, const AVPacket* audio_config) {
  if (video_config) {
    if (video_config->pts != AV_NOPTS_VALUE) {
      LOGE("The first video packet is not a config packet");
      return false;
    }
    if (!set_extradata(r->ctx->streams[r->video_stream_index], video_config)) {
      return false;
    }
  }
  if (audio_config) {
    if (audio_config->pts != AV_NOPTS_VALUE) {
      LOGE("The first audio packet is not a config packet");
      return false;
    }
    if (!set_extradata(r->ctx->streams[r->audio_stream_index], audio_config)) {
      return false;
    }
  }
  if (needs_experimental_muxing(r)) {
    // FFmpeg's MP4 muxer writes FLAC only at the experimental compliance level and refuses the
    // header otherwise; every other combination keeps the normal level.
    r->ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  }
  if (avformat_write_header(r->ctx, nullptr) < 0) {
    LOGE("Failed to write header to %s", r->filename.c_str());
    return false;
  }
  return true;
}

// Waits until both streams are configured, then writes the header.
bool process_header(vl_recorder* r) {
  vl_mutex_lock(&r->mutex);
  for (;;) {
    bool waiting = (r->video && !r->video_init) || (r->audio && !r->audio_init) ||
                   (r->video && r->video_queue.empty()) ||
                   (r->audio && r->audio_expects_config_packet && r->audio_queue.empty());
    if (r->stopped || !waiting) {
      break;
    }
    vl_cond_wait(&r->cond, &r->mutex);
  }
  if (r->video && r->video_queue.empty()) {
    vl_mutex_unlock(&r->mutex);
    LOGW("Recording stopped before headers were processed");
    return false;
  }
  AVPacket* video_config = r->video ? take(&r->video_queue) : nullptr;
  AVPacket* audio_config = nullptr;
  if (r->audio && r->audio_expects_config_packet && !r->audio_queue.empty()) {
    audio_config = take(&r->audio_queue);
  }
  vl_mutex_unlock(&r->mutex);
  bool ok = write_header(r, video_config, audio_config);
  av_packet_free(&video_config);
  av_packet_free(&audio_config);
  return ok;
}

// The timestamps of one stream, in its time base, so that they only ever grow.
struct stream_clock {
  std::int64_t last_pts = AV_NOPTS_VALUE;
};

bool write_packet(vl_recorder* r, AVPacket* packet, stream_clock* clock) {
  AVStream* stream = r->ctx->streams[packet->stream_index];
  av_packet_rescale_ts(packet, MICROSECONDS, stream->time_base);
  if (clock->last_pts != AV_NOPTS_VALUE && packet->pts <= clock->last_pts) {
    LOGD("Fixing PTS non monotonically increasing in stream %d (%" PRIi64 " >= %" PRIi64 ")", packet->stream_index,
         clock->last_pts, packet->pts);
    packet->pts = clock->last_pts + 1;
    packet->dts = packet->pts;
  }
  clock->last_pts = packet->pts;
  return av_interleaved_write_frame(r->ctx, packet) >= 0;
}

enum class step { go_on, wait_more, done, failed };

struct packet_state {
  AVPacket* video = nullptr;  // pending
  AVPacket* audio = nullptr;  // pending
  AVPacket* previous_video = nullptr;
  std::int64_t origin = AV_NOPTS_VALUE;
  stream_clock video_clock;
  stream_clock audio_clock;
};

// The pts origin from the pending packets; wait_more keeps them pending for the next round.
step find_origin(vl_recorder* r, packet_state* s, bool stopped) {
  if (r->video && r->audio) {
    if (s->video && s->audio) {
      s->origin = s->video->pts < s->audio->pts ? s->video->pts : s->audio->pts;
    } else if (s->video && stopped) {
      s->origin = s->video->pts;
    } else {
      return stopped ? step::failed : step::wait_more;
    }
  } else if (r->video) {
    if (!s->video) {
      return stopped ? step::failed : step::wait_more;
    }
    s->origin = s->video->pts;
  } else {
    if (!s->audio) {
      return stopped ? step::failed : step::wait_more;
    }
    s->origin = s->audio->pts;
  }
  return step::go_on;
}

step write_pending(vl_recorder* r, packet_state* s) {
  if (s->video) {
    s->video->pts -= s->origin;
    s->video->dts = s->video->pts;
    if (s->previous_video) {
      s->previous_video->duration = s->video->pts - s->previous_video->pts;
      bool ok = write_packet(r, s->previous_video, &s->video_clock);
      av_packet_free(&s->previous_video);
      if (!ok) {
        LOGE("Could not record video packet");
        return step::failed;
      }
    }
    s->previous_video = s->video;
    s->video = nullptr;
  }
  if (s->audio) {
    s->audio->pts -= s->origin;
    s->audio->dts = s->audio->pts;
    bool ok = write_packet(r, s->audio, &s->audio_clock);
    av_packet_free(&s->audio);
    if (!ok) {
      LOGE("Could not record audio packet");
      return step::failed;
    }
  }
  return step::go_on;
}

// One round of the packet loop.
step next_packets(vl_recorder* r, packet_state* s) {
  bool stopped;
  {
    vl_lock_guard lock(&r->mutex);
    for (;;) {
      bool video_ready = r->video && !s->video && !r->video_queue.empty();
      bool audio_ready = r->audio && !s->audio && !r->audio_queue.empty();
      if (r->stopped || video_ready || audio_ready) {
        break;
      }
      vl_cond_wait(&r->cond, &r->mutex);
    }
    if (r->video && !s->video && !r->video_queue.empty()) {
      s->video = take(&r->video_queue);
    }
    if (r->audio && !s->audio && !r->audio_queue.empty()) {
      s->audio = take(&r->audio_queue);
    }
    stopped = r->stopped;
    if (stopped && !s->video && !s->audio) {
      return step::done;
    }
  }
  // Later configuration packets are not recorded.
  if (s->video && s->video->pts == AV_NOPTS_VALUE) {
    av_packet_free(&s->video);
  }
  if (s->audio && s->audio->pts == AV_NOPTS_VALUE) {
    av_packet_free(&s->audio);
  }
  if (s->origin == AV_NOPTS_VALUE) {
    step found = find_origin(r, s, stopped);
    if (found != step::go_on) {
      return found;
    }
  }
  return write_pending(r, s);
}

bool process_packets(vl_recorder* r) {
  packet_state s;
  step result;
  do {
    result = next_packets(r, &s);
  } while (result == step::go_on || result == step::wait_more);
  av_packet_free(&s.video);
  av_packet_free(&s.audio);
  bool ok = result == step::done;
  if (s.previous_video) {
    // Its duration cannot be known: give it one.
    if (ok) {
      s.previous_video->duration = LAST_VIDEO_PACKET_DURATION;
      if (!write_packet(r, s.previous_video, &s.video_clock)) {
        LOGW("Could not record last packet");
      }
    }
    av_packet_free(&s.previous_video);
  }
  if (ok && av_write_trailer(r->ctx) < 0) {
    LOGE("Failed to write trailer to %s", r->filename.c_str());
    ok = false;
  }
  return ok;
}

bool record(vl_recorder* r, const AVOutputFormat* muxer) {
  std::string url = "file:" + r->filename;
  if (avio_open(&r->ctx->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) {
    LOGE("Failed to open output file: %s", r->filename.c_str());
    return false;
  }
  r->ctx->oformat = muxer;
  if (av_dict_set(&r->ctx->metadata, "comment", "Recorded by vistrel 4.0", 0) < 0) {
    LOG_OOM();
    return false;
  }
  LOGI("Recording started to %s file: %s", muxer->name, r->filename.c_str());
  return process_header(r) && process_packets(r);
}

int run_recorder(void* userdata) {
  auto* r = static_cast<vl_recorder*>(userdata);
  vl_thread_set_priority(VL_THREAD_PRIORITY_LOW);
  const char* muxer_name = vl_recorder_muxer_name(r->format);
  const AVOutputFormat* muxer = muxer_name ? find_muxer(muxer_name) : nullptr;
  bool ok = false;
  if (!muxer) {
    LOGE("Could not find muxer");
  } else {
    ok = record(r, muxer);
  }
  // The streams the sinks added are freed with the context, under the mutex, so that a late
  // open cannot add to a context that is going away.
  {
    vl_lock_guard lock(&r->mutex);
    r->stopped = true;
    if (r->ctx->pb) {
      avio_closep(&r->ctx->pb);
    }
    avformat_free_context(r->ctx);
    r->ctx = nullptr;
    free_queue(&r->video_queue);
    free_queue(&r->audio_queue);
  }
  if (ok) {
    LOGI("Recording complete to %s file: %s", muxer->name, r->filename.c_str());
  } else {
    LOGE("Recording failed to %s", r->filename.c_str());
  }
  LOGD("Recorder thread ended");
  r->cbs->on_ended(r, ok, r->cbs_userdata);
  return 0;
}

}  // namespace

const char* vl_recorder_muxer_name(vl_record_format format) {
  switch (format) {
    case VL_RECORD_FORMAT_MP4:
    case VL_RECORD_FORMAT_M4A:
    case VL_RECORD_FORMAT_AAC:
      return "mp4";
    case VL_RECORD_FORMAT_MKV:
    case VL_RECORD_FORMAT_MKA:
      return "matroska";
    case VL_RECORD_FORMAT_OPUS:
      return "opus";
    case VL_RECORD_FORMAT_FLAC:
      return "flac";
    case VL_RECORD_FORMAT_WAV:
      return "wav";
    case VL_RECORD_FORMAT_AUTO:
      break;
  }
  return nullptr;
}

bool vl_recorder_init(vl_recorder* recorder, const char* filename, vl_record_format format, bool video, bool audio,
                      vl_orientation orientation, const vl_recorder_callbacks* cbs, void* cbs_userdata) {
  try {
    recorder->filename = filename;
  } catch (const std::bad_alloc&) {
    LOG_OOM();
    return false;
  }
  if (!vl_mutex_init(&recorder->mutex)) {
    return false;
  }
  if (!vl_cond_init(&recorder->cond)) {
    vl_mutex_destroy(&recorder->mutex);
    return false;
  }
  recorder->format = format;
  recorder->video = video;
  recorder->audio = audio;
  recorder->orientation = vl_orientation_get_rotation(orientation);
  recorder->ctx = nullptr;
  recorder->stopped = false;
  recorder->video_init = false;
  recorder->audio_init = false;
  recorder->audio_expects_config_packet = false;
  recorder->video_stream_index = -1;
  recorder->audio_stream_index = -1;
  recorder->cbs = cbs;
  recorder->cbs_userdata = cbs_userdata;
  recorder->video_sink.recorder = recorder;
  recorder->audio_sink.recorder = recorder;
  recorder->video_sink.ops = video ? &video_sink_ops : nullptr;
  recorder->audio_sink.ops = audio ? &audio_sink_ops : nullptr;
  return true;
}

bool vl_recorder_start(vl_recorder* recorder) {
  // Made here rather than on the thread: the demuxers start after this, and their sinks' open
  // add the streams to it.
  recorder->ctx = avformat_alloc_context();
  if (!recorder->ctx) {
    LOG_OOM();
    return false;
  }
  if (!vl_thread_create(&recorder->thread, run_recorder, "vistrel-recorder", recorder)) {
    LOGE("Could not start recorder thread");
    avformat_free_context(recorder->ctx);
    recorder->ctx = nullptr;
    return false;
  }
  return true;
}

void vl_recorder_stop(vl_recorder* recorder) {
  vl_lock_guard lock(&recorder->mutex);
  recorder->stopped = true;
  vl_cond_signal(&recorder->cond);
}

void vl_recorder_join(vl_recorder* recorder) { vl_thread_join(&recorder->thread); }

void vl_recorder_destroy(vl_recorder* recorder) {
  vl_cond_destroy(&recorder->cond);
  vl_mutex_destroy(&recorder->mutex);
}

}  // namespace kxmirror
