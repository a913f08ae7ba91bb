#include "media_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kxtest_media {

using namespace kxmirror;

namespace {

recording_packet_sink* rec(vl_packet_sink* sink) { return static_cast<recording_packet_sink*>(sink); }

void note(recording_packet_sink* r, const char* what) {
  if (r->order) {
    r->order->push_back(std::string(what) + " " + r->tag);
  }
}

bool rec_open(vl_packet_sink* sink, AVCodecContext*, const vl_stream_session* session) {
  recording_packet_sink* r = rec(sink);
  note(r, "open");
  if (r->refuse_open) {
    return false;
  }
  ++r->opened;
  r->had_session_at_open = session != nullptr;
  if (session) {
    r->open_session = *session;
  }
  return true;
}

void rec_close(vl_packet_sink* sink) {
  note(rec(sink), "close");
  ++rec(sink)->closed;
}

bool rec_push(vl_packet_sink* sink, const AVPacket* packet) {
  recording_packet_sink* r = rec(sink);
  note(r, "push");
  if (r->refuse_push) {
    return false;
  }
  r->packets.push_back({packet->pts, packet->size, (packet->flags & AV_PKT_FLAG_KEY) != 0,
                        std::vector<std::uint8_t>(packet->data, packet->data + packet->size)});
  return true;
}

bool rec_push_session(vl_packet_sink* sink, const vl_stream_session* session) {
  rec(sink)->sessions.push_back(*session);
  return true;
}

void rec_disable(vl_packet_sink* sink) { ++rec(sink)->disabled; }

}  // namespace

recording_packet_sink::recording_packet_sink(bool with_optional) {
  ops_storage_ = {rec_open, rec_close, rec_push, with_optional ? rec_push_session : nullptr,
                  with_optional ? rec_disable : nullptr};
  ops = &ops_storage_;
}

socket_feed::socket_feed()
    : writer_([this](const void* data, std::size_t len) {
        return writer_socket_ && net_send_all(writer_socket_, data, len) == static_cast<ssize_t>(len);
      }) {
  if (net_socketpair(sockets_)) {
    reader_ = sockets_[0];
    writer_socket_ = sockets_[1];
  }
}

socket_feed::~socket_feed() {
  close_writer();
  if (reader_) {
    net_close(reader_);
  }
}

void socket_feed::close_writer() {
  if (writer_socket_) {
    net_close(writer_socket_);
    writer_socket_ = nullptr;
  }
}

}  // namespace kxtest_media
