#include "media_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame_number.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

bool open_encoder(AVCodecContext* ctx, const AVCodec* codec) { return avcodec_open2(ctx, codec, nullptr) == 0; }

}  // namespace

std::unique_ptr<media_encoder> media_encoder::create_video(int width, int height, int fps, video_codec codec_kind) {
  std::unique_ptr<media_encoder> enc(new media_encoder);
  enc->video_ = true;
  bool h265 = codec_kind == video_codec::h265;
  const AVCodec* codec = avcodec_find_encoder_by_name(h265 ? "libx265" : "libx264");
  if (!codec) {
    return nullptr;
  }
  enc->ctx_ = avcodec_alloc_context3(codec);
  AVCodecContext* c = enc->ctx_;
  c->width = width;
  c->height = height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{1, fps};
  c->framerate = AVRational{fps, 1};
  c->gop_size = fps;
  c->max_b_frames = 0;
  // Enough bits for the numbered blocks to stay readable at any size and rate.
  c->bit_rate = std::max<std::int64_t>(500000, std::int64_t(width) * height * fps / 8);
  // The configuration goes out on its own, as a configuration packet.
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(c->priv_data, "preset", "ultrafast", 0);
  av_opt_set(c->priv_data, "tune", "zerolatency", 0);
  if (h265) {
    av_opt_set(c->priv_data, "x265-params", "log-level=error", 0);
  } else {
    av_opt_set(c->priv_data, "profile", "baseline", 0);
  }
  if (!open_encoder(c, codec)) {
    return nullptr;
  }
  enc->config_.assign(c->extradata, c->extradata + c->extradata_size);
  enc->frame_ = av_frame_alloc();
  enc->frame_->format = c->pix_fmt;
  enc->frame_->width = width;
  enc->frame_->height = height;
  if (av_frame_get_buffer(enc->frame_, 0) < 0) {
    return nullptr;
  }
  enc->packet_ = av_packet_alloc();
  return enc;
}

std::unique_ptr<media_encoder> media_encoder::create_audio() {
  std::unique_ptr<media_encoder> enc(new media_encoder);
  const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
  if (!codec) {
    return nullptr;
  }
  enc->ctx_ = avcodec_alloc_context3(codec);
  AVCodecContext* c = enc->ctx_;
  c->sample_rate = 48000;
  c->sample_fmt = AV_SAMPLE_FMT_S16;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&c->ch_layout, &stereo);
  c->bit_rate = 64000;
  c->time_base = AVRational{1, 48000};
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (!open_encoder(c, codec)) {
    return nullptr;
  }
  enc->config_.assign(c->extradata, c->extradata + c->extradata_size);
  enc->frame_ = av_frame_alloc();
  enc->frame_->format = c->sample_fmt;
  enc->frame_->nb_samples = c->frame_size;
  av_channel_layout_copy(&enc->frame_->ch_layout, &c->ch_layout);
  enc->frame_->sample_rate = c->sample_rate;
  if (av_frame_get_buffer(enc->frame_, 0) < 0) {
    return nullptr;
  }
  enc->packet_ = av_packet_alloc();
  return enc;
}

media_encoder::~media_encoder() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&ctx_);
}

void media_encoder::fill_video_frame() {
  // A moving gradient (every frame differs, so every frame costs real bits) under the frame's
  // number in grey blocks across the top quarter.
  AVFrame* f = frame_;
  for (int y = 0; y < f->height; ++y) {
    for (int x = 0; x < f->width; ++x) {
      f->data[0][y * f->linesize[0] + x] = static_cast<std::uint8_t>(x + y + index_ * 3);
    }
  }
  for (int y = 0; y < f->height / 2; ++y) {
    for (int x = 0; x < f->width / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = static_cast<std::uint8_t>(128 + y + index_ * 2);
      f->data[2][y * f->linesize[2] + x] = static_cast<std::uint8_t>(64 + x + index_ * 5);
    }
  }
  for (int y = 0; y < f->height / 8; ++y) {
    std::memset(f->data[1] + y * f->linesize[1], 128, static_cast<std::size_t>(f->width / 2));
    std::memset(f->data[2] + y * f->linesize[2], 128, static_cast<std::size_t>(f->width / 2));
  }
  fake_stream::paint_frame_number(f->data[0], f->linesize[0], f->width, f->height, static_cast<std::uint16_t>(index_));
}

void media_encoder::fill_audio_frame() {
  // A 440 Hz tone on both channels.
  auto* samples = reinterpret_cast<std::int16_t*>(frame_->data[0]);
  for (int i = 0; i < frame_->nb_samples; ++i) {
    double t = static_cast<double>(index_ * frame_->nb_samples + i) / 48000.0;
    auto v = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * t));
    samples[2 * i] = v;
    samples[2 * i + 1] = v;
  }
}

std::vector<encoded_packet> media_encoder::encode_next() {
  std::vector<encoded_packet> out;
  if (av_frame_make_writable(frame_) < 0) {
    error_ = "frame not writable";
    return out;
  }
  if (video_) {
    fill_video_frame();
    frame_->pts = index_;
  } else {
    fill_audio_frame();
    frame_->pts = index_ * frame_->nb_samples;
  }
  ++index_;
  if (avcodec_send_frame(ctx_, frame_) < 0) {
    error_ = "could not encode";
    return out;
  }
  while (avcodec_receive_packet(ctx_, packet_) == 0) {
    encoded_packet p;
    p.data.assign(packet_->data, packet_->data + packet_->size);
    p.pts_us = av_rescale_q(packet_->pts, ctx_->time_base, AVRational{1, 1000000});
    p.key = packet_->flags & AV_PKT_FLAG_KEY;
    out.push_back(std::move(p));
    av_packet_unref(packet_);
  }
  return out;
}
