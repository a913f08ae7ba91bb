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

std::unique_ptr<media_encoder> media_encoder::create_audio(audio_codec kind, double tone_hz) {
  std::unique_ptr<media_encoder> enc(new media_encoder);
  enc->tone_hz_ = tone_hz;
  if (kind == audio_codec::raw) {
    // 20 ms of 16-bit stereo a packet, as the device sends it.
    enc->raw_ = true;
    enc->frame_samples_ = 960;
    return enc;
  }
  const char* names[] = {"libopus", "aac", "flac"};
  const AVCodec* codec = avcodec_find_encoder_by_name(names[static_cast<int>(kind)]);
  if (!codec) {
    return nullptr;
  }
  enc->ctx_ = avcodec_alloc_context3(codec);
  AVCodecContext* c = enc->ctx_;
  c->sample_rate = 48000;
  c->sample_fmt = kind == audio_codec::aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&c->ch_layout, &stereo);
  if (kind != audio_codec::flac) {
    c->bit_rate = kind == audio_codec::aac ? 128000 : 64000;
  } else {
    c->frame_size = 960;  // 20 ms packets, like the others
  }
  c->time_base = AVRational{1, 48000};
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (!open_encoder(c, codec)) {
    return nullptr;
  }
  enc->config_.assign(c->extradata, c->extradata + c->extradata_size);
  enc->frame_samples_ = c->frame_size > 0 ? c->frame_size : 960;
  enc->frame_ = av_frame_alloc();
  enc->frame_->format = c->sample_fmt;
  enc->frame_->nb_samples = enc->frame_samples_;
  av_channel_layout_copy(&enc->frame_->ch_layout, &c->ch_layout);
  enc->frame_->sample_rate = c->sample_rate;
  if (av_frame_get_buffer(enc->frame_, 0) < 0) {
    return nullptr;
  }
  enc->packet_ = av_packet_alloc();
  return enc;
}

std::int64_t media_encoder::frame_duration_us() const {
  if (video_) {
    return 1000000LL * ctx_->time_base.num / ctx_->time_base.den;
  }
  return 1000000LL * frame_samples_ / 48000;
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

namespace {

double tone_at(double hz, std::int64_t sample) {
  return media_encoder::TONE_LEVEL * std::sin(2.0 * M_PI * hz * static_cast<double>(sample) / 48000.0);
}

}  // namespace

void media_encoder::fill_audio_frame() {
  std::int64_t first = index_ * frame_->nb_samples;
  if (frame_->format == AV_SAMPLE_FMT_FLTP) {
    auto* left = reinterpret_cast<float*>(frame_->data[0]);
    auto* right = reinterpret_cast<float*>(frame_->data[1]);
    for (int i = 0; i < frame_->nb_samples; ++i) {
      left[i] = right[i] = static_cast<float>(tone_at(tone_hz_, first + i));
    }
    return;
  }
  auto* samples = reinterpret_cast<std::int16_t*>(frame_->data[0]);
  for (int i = 0; i < frame_->nb_samples; ++i) {
    auto v = static_cast<std::int16_t>(32767.0 * tone_at(tone_hz_, first + i));
    samples[2 * i] = v;
    samples[2 * i + 1] = v;
  }
}

std::vector<encoded_packet> media_encoder::raw_next() {
  encoded_packet p;
  p.pts_us = index_ * frame_samples_ * 1000000LL / 48000;
  p.key = true;
  p.data.resize(static_cast<std::size_t>(frame_samples_) * 4);
  for (int i = 0; i < frame_samples_; ++i) {
    auto v =
        static_cast<std::uint16_t>(static_cast<std::int16_t>(32767.0 * tone_at(tone_hz_, index_ * frame_samples_ + i)));
    for (int ch = 0; ch < 2; ++ch) {
      p.data[static_cast<std::size_t>(4 * i + 2 * ch)] = static_cast<std::uint8_t>(v);
      p.data[static_cast<std::size_t>(4 * i + 2 * ch + 1)] = static_cast<std::uint8_t>(v >> 8);
    }
  }
  ++index_;
  return {std::move(p)};
}

std::vector<encoded_packet> media_encoder::encode_next() {
  if (raw_) {
    return raw_next();
  }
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
