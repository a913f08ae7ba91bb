#include "stream_writer.h"

#include <sys/socket.h>

namespace fake_stream {

namespace {

void put_u32(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v >> 24);
  out[1] = static_cast<std::uint8_t>(v >> 16);
  out[2] = static_cast<std::uint8_t>(v >> 8);
  out[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

stream_writer::stream_writer(int fd)
    : out_([fd](const void* data, std::size_t len) {
        const auto* p = static_cast<const char*>(data);
        while (len > 0) {
          ssize_t w = send(fd, p, len, MSG_NOSIGNAL);
          if (w <= 0) {
            return false;
          }
          p += w;
          len -= static_cast<std::size_t>(w);
        }
        return true;
      }) {}

bool stream_writer::raw(const void* data, std::size_t len) { return out_(data, len); }

bool stream_writer::codec_id(std::uint32_t id) {
  std::uint8_t b[4];
  put_u32(b, id);
  return raw(b, sizeof(b));
}

bool stream_writer::session(std::uint32_t width, std::uint32_t height, bool keep_window_size) {
  std::uint8_t h[12] = {0x80, 0, 0, static_cast<std::uint8_t>(keep_window_size ? 1 : 0)};
  put_u32(h + 4, width);
  put_u32(h + 8, height);
  return raw(h, sizeof(h));
}

bool stream_writer::packet_header(std::uint64_t pts_and_flags, std::uint32_t length) {
  std::uint8_t h[12];
  put_u32(h, static_cast<std::uint32_t>(pts_and_flags >> 32));
  put_u32(h + 4, static_cast<std::uint32_t>(pts_and_flags));
  put_u32(h + 8, length);
  return raw(h, sizeof(h));
}

bool stream_writer::packet(std::uint64_t pts_and_flags, const std::vector<std::uint8_t>& payload) {
  return packet_header(pts_and_flags, static_cast<std::uint32_t>(payload.size())) &&
         raw(payload.data(), payload.size());
}

}  // namespace fake_stream
