#pragma once
// Real media for the fake device server: an H.264 test pattern and an Opus tone, encoded with
// FFmpeg's libx264 and libopus encoders.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

struct encoded_packet {
  std::vector<std::uint8_t> data;
  std::int64_t pts_us;
  bool key;
};

class media_encoder {
 public:
  enum class video_codec { h264, h265 };

  // libx264 or libx265 (the numbered pattern: frame n carries n), or libopus.
  static std::unique_ptr<media_encoder> create_video(int width, int height, int fps,
                                                     video_codec codec = video_codec::h264);
  static std::unique_ptr<media_encoder> create_audio();
  ~media_encoder();

  // The codec configuration (SPS/PPS in Annex B for H.264, OpusHead for Opus).
  const std::vector<std::uint8_t>& config() const { return config_; }
  // Encodes the next frame of the pattern and returns the packets it produced. Video frames are
  // numbered from 0.
  std::vector<encoded_packet> encode_next();
  const std::string& error() const { return error_; }

 private:
  media_encoder() = default;
  void fill_video_frame();
  void fill_audio_frame();

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<std::uint8_t> config_;
  std::int64_t index_ = 0;
  bool video_ = false;
  std::string error_;
};
