#include "media/demuxer.h"

#include <cinttypes>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "media/packet_merger.h"
#include "util/log.h"

namespace kxmirror {

namespace {

constexpr std::uint32_t CODEC_ID_DISABLED = 0;
constexpr std::uint32_t CODEC_ID_CONFIG_ERROR = 1;
constexpr std::size_t HEADER_SIZE = 12;
constexpr std::uint64_t FLAG_SESSION = std::uint64_t(1) << 63;
constexpr std::uint64_t FLAG_CONFIG = std::uint64_t(1) << 62;
constexpr std::uint64_t FLAG_KEY_FRAME = std::uint64_t(1) << 61;
constexpr std::uint64_t PTS_MASK = FLAG_KEY_FRAME - 1;

std::uint32_t read_u32(const std::uint8_t* b) {
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

std::uint64_t read_u64(const std::uint8_t* b) { return std::uint64_t(read_u32(b)) << 32 | read_u32(b + 4); }

AVCodecID to_av_codec_id(std::uint32_t id) {
  switch (id) {
    case 0x68323634:  // "h264"
      return AV_CODEC_ID_H264;
    case 0x68323635:  // "h265"
      return AV_CODEC_ID_HEVC;
    case 0x00617631:  // "av1"
      return AV_CODEC_ID_AV1;
    case 0x6f707573:  // "opus"
      return AV_CODEC_ID_OPUS;
    case 0x00616163:  // "aac"
      return AV_CODEC_ID_AAC;
    case 0x666c6163:  // "flac"
      return AV_CODEC_ID_FLAC;
    case 0x00726177:  // "raw"
      return AV_CODEC_ID_PCM_S16LE;
    default:
      return AV_CODEC_ID_NONE;
  }
}

bool is_session_header(const std::uint8_t* header) { return header[0] & 0x80; }

vl_stream_session parse_session(const std::uint8_t* header) {
  vl_stream_session s;
  s.keep_window_size = header[3] & 1;
  s.width = read_u32(header + 4);
  s.height = read_u32(header + 8);
  return s;
}

bool recv_exactly(vl_demuxer* d, void* buf, std::size_t len) {
  return net_recv_all(d->socket, buf, len) == static_cast<ssize_t>(len);
}

// Reads one media packet's payload into the reusable packet. False ends the stream with ERROR.
bool read_packet(vl_demuxer* d, const std::uint8_t* header, std::size_t max_size, AVPacket* packet) {
  std::uint64_t pts_flags = read_u64(header);
  std::uint32_t len = read_u32(header + 8);
  if (len == 0) {
    LOGE("Invalid packet length: 0");
    return false;
  }
  if (len > max_size) {
    LOGE("Demuxer '%s': packet too large (%" PRIu32 " bytes)", d->name, len);
    return false;
  }
  if (av_new_packet(packet, static_cast<int>(len))) {
    LOG_OOM();
    return false;
  }
  if (!recv_exactly(d, packet->data, len)) {
    av_packet_unref(packet);
    return false;
  }
  if (pts_flags & FLAG_CONFIG) {
    packet->pts = AV_NOPTS_VALUE;
  } else {
    packet->pts = static_cast<std::int64_t>(pts_flags & PTS_MASK);
  }
  packet->dts = packet->pts;
  if (pts_flags & FLAG_KEY_FRAME) {
    packet->flags |= AV_PKT_FLAG_KEY;
  }
  return true;
}

// The packet loop, once the sinks are open. Every exit is an end of the frames.
vl_demuxer_status read_packets(vl_demuxer* d, AVCodecContext* ctx, vl_packet_merger* merger, AVPacket* packet) {
  std::size_t max_size =
      ctx->codec_type == AVMEDIA_TYPE_VIDEO ? VL_DEMUXER_MAX_VIDEO_PACKET : VL_DEMUXER_MAX_AUDIO_PACKET;
  vl_demuxer_status status = VL_DEMUXER_STATUS_ERROR;
  for (;;) {
    std::uint8_t header[HEADER_SIZE];
    if (!recv_exactly(d, header, HEADER_SIZE)) {
      status = VL_DEMUXER_STATUS_EOS;
      break;
    }
    if (is_session_header(header)) {
      vl_stream_session session = parse_session(header);
      if (!vl_packet_source_sinks_push_session(&d->packet_source, &session)) {
        break;
      }
      continue;
    }
    if (!read_packet(d, header, max_size, packet)) {
      break;
    }
    if (merger && !vl_packet_merger_merge(merger, packet)) {
      av_packet_unref(packet);
      break;
    }
    bool ok = vl_packet_source_sinks_push(&d->packet_source, packet);
    av_packet_unref(packet);
    if (!ok) {
      break;
    }
  }
  LOGD("Demuxer '%s': end of frames", d->name);
  return status;
}

// Everything after the codec identifier: the codec context, the sinks and the packets.
vl_demuxer_status run_stream(vl_demuxer* d, const AVCodec* codec) {
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) {
    LOG_OOM();
    return VL_DEMUXER_STATUS_ERROR;
  }
  ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;

  vl_stream_session session;
  bool video = codec->type == AVMEDIA_TYPE_VIDEO;
  if (video) {
    std::uint8_t header[HEADER_SIZE];
    if (!recv_exactly(d, header, HEADER_SIZE)) {
      avcodec_free_context(&ctx);
      return VL_DEMUXER_STATUS_ERROR;
    }
    if (!is_session_header(header)) {
      LOGE("Unexpected packet (not a session header)");
      avcodec_free_context(&ctx);
      return VL_DEMUXER_STATUS_ERROR;
    }
    session = parse_session(header);
    ctx->width = static_cast<int>(session.width);
    ctx->height = static_cast<int>(session.height);
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  } else {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&ctx->ch_layout, &stereo);
    ctx->sample_rate = 48000;
    if (codec->id == AV_CODEC_ID_FLAC) {
      ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    }
  }

  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    LOGE("Demuxer '%s': could not open codec", d->name);
    avcodec_free_context(&ctx);
    return VL_DEMUXER_STATUS_ERROR;
  }
  if (!vl_packet_source_sinks_open(&d->packet_source, ctx, video ? &session : nullptr)) {
    avcodec_free_context(&ctx);
    return VL_DEMUXER_STATUS_ERROR;
  }

  bool must_merge = codec->id == AV_CODEC_ID_H264 || codec->id == AV_CODEC_ID_HEVC;
  vl_packet_merger merger;
  if (must_merge) {
    vl_packet_merger_init(&merger);
  }
  vl_demuxer_status status = VL_DEMUXER_STATUS_ERROR;
  AVPacket* packet = av_packet_alloc();
  if (!packet) {
    LOG_OOM();
  } else {
    status = read_packets(d, ctx, must_merge ? &merger : nullptr, packet);
  }
  if (must_merge) {
    vl_packet_merger_destroy(&merger);
  }
  av_packet_free(&packet);
  vl_packet_source_sinks_close(&d->packet_source);
  avcodec_free_context(&ctx);
  return status;
}

vl_demuxer_status demux(vl_demuxer* d) {
  std::uint8_t raw[4];
  if (!recv_exactly(d, raw, sizeof(raw))) {
    LOGE("Demuxer '%s': stream disabled due to connection error", d->name);
    return VL_DEMUXER_STATUS_ERROR;
  }
  std::uint32_t id = read_u32(raw);
  if (id == CODEC_ID_DISABLED) {
    LOGW("Demuxer '%s': stream explicitly disabled by the device", d->name);
    vl_packet_source_sinks_disable(&d->packet_source);
    return VL_DEMUXER_STATUS_DISABLED;
  }
  if (id == CODEC_ID_CONFIG_ERROR) {
    LOGE("Demuxer '%s': stream configuration error on the device", d->name);
    return VL_DEMUXER_STATUS_ERROR;
  }
  AVCodecID codec_id = to_av_codec_id(id);
  if (codec_id == AV_CODEC_ID_NONE) {
    LOGE("Unknown codec id 0x%08" PRIx32, id);
    LOGE("Demuxer '%s': stream disabled due to unsupported codec", d->name);
    vl_packet_source_sinks_disable(&d->packet_source);
    return VL_DEMUXER_STATUS_ERROR;
  }
  const AVCodec* codec = avcodec_find_decoder(codec_id);
  if (!codec) {
    LOGE("Demuxer '%s': stream disabled due to missing decoder", d->name);
    vl_packet_source_sinks_disable(&d->packet_source);
    return VL_DEMUXER_STATUS_ERROR;
  }
  return run_stream(d, codec);
}

int run_demuxer(void* data) {
  auto* d = static_cast<vl_demuxer*>(data);
  vl_demuxer_status status = demux(d);
  d->cbs->on_ended(d, status, d->cbs_userdata);
  return 0;
}

}  // namespace

void vl_demuxer_init(vl_demuxer* demuxer, const char* name, vl_socket socket, const vl_demuxer_callbacks* cbs,
                     void* cbs_userdata) {
  demuxer->name = name;
  demuxer->socket = socket;
  vl_packet_source_init(&demuxer->packet_source);
  demuxer->cbs = cbs;
  demuxer->cbs_userdata = cbs_userdata;
}

bool vl_demuxer_start(vl_demuxer* demuxer) {
  LOGD("Demuxer '%s': starting thread", demuxer->name);
  if (!vl_thread_create(&demuxer->thread, run_demuxer, "vistrel-demuxer", demuxer)) {
    LOGE("Demuxer '%s': could not start thread", demuxer->name);
    return false;
  }
  return true;
}

void vl_demuxer_join(vl_demuxer* demuxer) { vl_thread_join(&demuxer->thread); }

}  // namespace kxmirror
