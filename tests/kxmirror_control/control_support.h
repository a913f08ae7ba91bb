#pragma once
// The test's end of a control socket pair: bounded reads and writes of raw bytes, and a
// recorder of on_ended reports.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/net.h"

namespace kxmirror::testing {

// A connected pair: `client` goes to the code under test, `peer` stays with the test.
class control_pair {
 public:
  control_pair();
  ~control_pair();
  bool ok() const { return client != nullptr; }
  // Exactly n bytes from the peer end as lower-case hex, or nullopt when they did not come
  // within timeout_ms (the peer end is then shut).
  std::optional<std::string> read_hex(std::size_t n, int timeout_ms = 5000);
  bool write(const std::vector<std::uint8_t>& bytes);
  void close_peer();

  vl_socket client = nullptr;
  vl_socket peer = nullptr;
};

// Records on_ended reports; wait() has a bound.
class end_recorder {
 public:
  void report(bool error);
  // The first report's error flag, or nullopt when none came within timeout_ms.
  std::optional<bool> wait(int timeout_ms = 5000);
  int count();
  // True once n reports came, within timeout_ms.
  bool wait_count(int n, int timeout_ms = 5000);

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<bool> reports_;
};

}  // namespace kxmirror::testing
