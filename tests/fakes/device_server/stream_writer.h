#pragma once
// Writes the device server's stream format on a descriptor: the codec identifier, session
// headers and media packets, every integer big-endian. Shared by the fake device server and the
// client's stream tests, so both speak the same bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace fake_stream {

inline constexpr std::uint32_t CODEC_ID_H264 = 0x68323634;
inline constexpr std::uint32_t CODEC_ID_H265 = 0x68323635;
inline constexpr std::uint32_t CODEC_ID_AV1 = 0x00617631;
inline constexpr std::uint32_t CODEC_ID_OPUS = 0x6f707573;
inline constexpr std::uint32_t CODEC_ID_AAC = 0x00616163;
inline constexpr std::uint32_t CODEC_ID_FLAC = 0x666c6163;
inline constexpr std::uint32_t CODEC_ID_RAW = 0x00726177;
inline constexpr std::uint32_t CODEC_ID_DISABLED = 0;
inline constexpr std::uint32_t CODEC_ID_CONFIG_ERROR = 1;
inline constexpr std::uint64_t FLAG_CONFIG = std::uint64_t(1) << 62;
inline constexpr std::uint64_t FLAG_KEY_FRAME = std::uint64_t(1) << 61;

class stream_writer {
 public:
  using output = std::function<bool(const void* data, std::size_t len)>;

  // Writes every byte to the descriptor (a socket).
  explicit stream_writer(int fd);
  // Hands the bytes to out (a test's socket, a buffer).
  explicit stream_writer(output out) : out_(std::move(out)) {}

  bool codec_id(std::uint32_t id);
  bool session(std::uint32_t width, std::uint32_t height, bool keep_window_size = false);
  // A media-packet header (pts and flags, length) followed by the payload.
  bool packet(std::uint64_t pts_and_flags, const std::vector<std::uint8_t>& payload);
  // A header announcing length bytes, without the payload.
  bool packet_header(std::uint64_t pts_and_flags, std::uint32_t length);
  bool raw(const void* data, std::size_t len);

 private:
  output out_;
};

}  // namespace fake_stream
