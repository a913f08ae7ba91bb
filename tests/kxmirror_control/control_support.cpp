#include "control_support.h"

#include <chrono>
#include <future>

namespace kxmirror::testing {

control_pair::control_pair() {
  vl_socket sockets[2] = {nullptr, nullptr};
  if (net_socketpair(sockets)) {
    client = sockets[0];
    peer = sockets[1];
  }
}

control_pair::~control_pair() {
  if (client) {
    net_close(client);
  }
  close_peer();
}

std::optional<std::string> control_pair::read_hex(std::size_t n, int timeout_ms) {
  std::vector<std::uint8_t> buf(n);
  auto reading = std::async(std::launch::async, [&] { return net_recv_all(peer, buf.data(), n); });
  if (reading.wait_for(std::chrono::milliseconds(timeout_ms)) != std::future_status::ready) {
    net_interrupt(peer);
    reading.wait();
    return std::nullopt;
  }
  if (reading.get() != static_cast<ssize_t>(n)) {
    return std::nullopt;
  }
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : buf) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

bool control_pair::write(const std::vector<std::uint8_t>& bytes) {
  return net_send_all(peer, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void control_pair::close_peer() {
  if (peer) {
    net_close(peer);
    peer = nullptr;
  }
}

void end_recorder::report(bool error) {
  std::lock_guard lock(mutex_);
  reports_.push_back(error);
  cond_.notify_all();
}

std::optional<bool> end_recorder::wait(int timeout_ms) {
  std::unique_lock lock(mutex_);
  if (!cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !reports_.empty(); })) {
    return std::nullopt;
  }
  return reports_.front();
}

bool end_recorder::wait_count(int n, int timeout_ms) {
  std::unique_lock lock(mutex_);
  return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                        [&] { return static_cast<int>(reports_.size()) >= n; });
}

int end_recorder::count() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(reports_.size());
}

}  // namespace kxmirror::testing
