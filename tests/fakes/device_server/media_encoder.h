#pragma once
// Real media for the fake device server: an H.264 test pattern and a tone, encoded with FFmpeg's
// libx264, libopus, aac and flac encoders, or left raw (16-bit little-endian PCM).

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
  enum class audio_codec { opus, aac, flac, raw };

  // libx264 or libx265 (the numbered pattern: frame n carries n).
  static std::unique_ptr<media_encoder> create_video(int width, int height, int fps,
                                                     video_codec codec = video_codec::h264);
  // 48 kHz stereo: a sine tone of tone_hz at a quarter of full scale on both channels.
  static std::unique_ptr<media_encoder> create_audio(audio_codec codec = audio_codec::opus, double tone_hz = 440.0);
  // The level of the tone, as a fraction of full scale.
  static constexpr double TONE_LEVEL = 0.25;
  ~media_encoder();

  // The codec configuration (SPS/PPS in Annex B for H.264, OpusHead for Opus, the
  // AudioSpecificConfig for AAC, STREAMINFO for FLAC; none for raw audio).
  const std::vector<std::uint8_t>& config() const { return config_; }
  // Encodes the next frame of the pattern and returns the packets it produced. Video frames are
  // numbered from 0.
  std::vector<encoded_packet> encode_next();
  // The duration of what one encode_next() call consumes, in µs.
  std::int64_t frame_duration_us() const;
  const std::string& error() const { return error_; }

 private:
  media_encoder() = default;
  void fill_video_frame();
  void fill_audio_frame();
  std::vector<encoded_packet> raw_next();

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<std::uint8_t> config_;
  std::int64_t index_ = 0;
  bool video_ = false;
  bool raw_ = false;
  double tone_hz_ = 440.0;
  int frame_samples_ = 0;
  std::string error_;
};
