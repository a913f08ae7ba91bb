#pragma once
// Shared pieces of the media tests: recording sinks and a writer feeding a socket pair.

#include <cstdint>
#include <string>
#include <vector>

#include "media/sink.h"
#include "stream_writer.h"
#include "util/net.h"

namespace kxtest_media {

struct pushed_packet {
  std::int64_t pts;
  int size;
  bool key;
  std::vector<std::uint8_t> data;
};

// A packet sink that records every call. push_session and disable are present unless
// switched off, so the optional-operation paths can be seen.
struct recording_packet_sink : kxmirror::vl_packet_sink {
  explicit recording_packet_sink(bool with_optional = true);

  int opened = 0;
  int closed = 0;
  int disabled = 0;
  bool had_session_at_open = false;
  kxmirror::vl_stream_session open_session{};
  std::vector<pushed_packet> packets;
  std::vector<kxmirror::vl_stream_session> sessions;
  bool refuse_open = false;
  bool refuse_push = false;
  std::vector<std::string>* order = nullptr;  // "open <tag>", "close <tag>", "push <tag>"
  std::string tag;

 private:
  kxmirror::vl_packet_sink_ops ops_storage_{};
};

// The writing end of a socket pair, the reading end going to the code under test.
class socket_feed {
 public:
  socket_feed();
  ~socket_feed();
  bool ok() const { return reader_ != nullptr; }
  kxmirror::vl_socket reader() const { return reader_; }
  fake_stream::stream_writer& writer() { return writer_; }
  // Ends the stream: the reader sees the end after what was written.
  void close_writer();

 private:
  kxmirror::vl_socket sockets_[2] = {nullptr, nullptr};
  kxmirror::vl_socket reader_ = nullptr;
  kxmirror::vl_socket writer_socket_ = nullptr;
  fake_stream::stream_writer writer_;
};

}  // namespace kxtest_media
