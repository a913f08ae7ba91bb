#include "media/decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "util/log.h"

namespace kxmirror {

namespace {

vl_decoder* as_decoder(vl_packet_sink* sink) { return static_cast<vl_decoder*>(sink); }

bool decoder_open(vl_packet_sink* sink, AVCodecContext* ctx, const vl_stream_session* session) {
  vl_decoder* d = as_decoder(sink);
  d->frame = av_frame_alloc();
  if (!d->frame) {
    LOG_OOM();
    return false;
  }
  if (!vl_frame_source_sinks_open(&d->frame_source, ctx, session)) {
    av_frame_free(&d->frame);
    return false;
  }
  d->ctx = ctx;
  if (session) {
    d->expected = *session;
  }
  d->last_width = 0;
  d->last_height = 0;
  return true;
}

void decoder_close(vl_packet_sink* sink) {
  vl_decoder* d = as_decoder(sink);
  vl_frame_source_sinks_close(&d->frame_source);
  av_frame_free(&d->frame);
}

// Warns once per change when the device sends another size than the session announced.
void check_size(vl_decoder* d, const AVFrame* frame) {
  auto width = static_cast<std::uint16_t>(frame->width);
  auto height = static_cast<std::uint16_t>(frame->height);
  if ((width != d->last_width || height != d->last_height) &&
      (width != d->expected.width || height != d->expected.height)) {
    LOGW("Unexpected video size: %ux%u (expected %ux%u)", static_cast<unsigned>(width), static_cast<unsigned>(height),
         static_cast<unsigned>(d->expected.width), static_cast<unsigned>(d->expected.height));
    LOGW("The encoder did not respect the requested size, please retry with a lower resolution (-m/--max-size)");
  }
  d->last_width = width;
  d->last_height = height;
}

// Receives and pushes every frame the codec has ready. False on a decoding or sink failure.
bool drain_frames(vl_decoder* d) {
  for (;;) {
    int ret = avcodec_receive_frame(d->ctx, d->frame);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
      return true;
    }
    if (ret) {
      LOGE("Decoder '%s', could not receive video frame: %d", d->name, ret);
      return false;
    }
    if (d->ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
      check_size(d, d->frame);
    }
    bool ok = vl_frame_source_sinks_push(&d->frame_source, d->frame);
    av_frame_unref(d->frame);
    if (!ok) {
      return false;
    }
  }
}

bool decoder_push(vl_packet_sink* sink, const AVPacket* packet) {
  vl_decoder* d = as_decoder(sink);
  if (packet->pts == AV_NOPTS_VALUE) {
    return true;  // a configuration packet: the demuxer already merged it into the next one
  }
  int ret = avcodec_send_packet(d->ctx, packet);
  if (ret == AVERROR(EAGAIN)) {
    // The codec wants its output read first. The packet was not taken: drain, then send it
    // again, or the picture would stay corrupt until the next key frame.
    if (!drain_frames(d)) {
      return false;
    }
    ret = avcodec_send_packet(d->ctx, packet);
  }
  if (ret) {
    LOGE("Decoder '%s': could not send video packet: %d", d->name, ret);
    return false;
  }
  return drain_frames(d);
}

bool decoder_push_session(vl_packet_sink* sink, const vl_stream_session* session) {
  vl_decoder* d = as_decoder(sink);
  d->expected = *session;
  return vl_frame_source_sinks_push_session(&d->frame_source, session);
}

const vl_packet_sink_ops decoder_ops = {
    decoder_open, decoder_close, decoder_push, decoder_push_session, nullptr,
};

}  // namespace

void vl_decoder_init(vl_decoder* decoder, const char* name) {
  decoder->ops = &decoder_ops;
  decoder->name = name;
  vl_frame_source_init(&decoder->frame_source);
  decoder->ctx = nullptr;
  decoder->frame = nullptr;
  decoder->expected = {};
  decoder->last_width = 0;
  decoder->last_height = 0;
}

}  // namespace kxmirror
