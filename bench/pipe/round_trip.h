#pragma once
// Pieces both pipe benchmarks use: a private socket folder, the bare AF_UNIX round trip the
// pipe layer is measured against, and an interleaved measurement. The machine is shared and
// its load swings within seconds, so every candidate is timed in short batches taken in turn
// with the bare round trip, round after round, and judged by the median of its per-round
// ratio to the bare batch of the same round.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace mykestrix::bench {

inline const std::string kRequestLine = "{\"token\":\"0123456789abcdef\",\"request\":{\"type\":\"ping\"}}\n";

// A private folder for the sockets of this run; the pipe layer's folder points into it.
class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mk-bench-pipe-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
    ::setenv("MYKESTRIX_PIPE_DIR", (path_ + "/pipes").c_str(), 1);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline bool send_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

inline std::string receive_line(int fd) {
  std::string line;
  char chunk[8192];
  while (line.find('\n') == std::string::npos) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    line.append(chunk, static_cast<std::size_t>(got));
  }
  return line;
}

// The floor for every pipe round trip: a server thread that accepts, reads a line, echoes it
// and closes, with plain socket calls; round_trip() is one request as a client makes it
// (connect, write the line, read the echo, close).
class BareUnixServer {
 public:
  explicit BareUnixServer(const std::string& folder) {
    address_.sun_family = AF_UNIX;
    const std::string path = folder + "/bare.sock";
    std::strncpy(address_.sun_path, path.c_str(), sizeof address_.sun_path - 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0 ||
        ::listen(listener_, 64) != 0)
      return;
    loop_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        send_all(fd, receive_line(fd));
        ::close(fd);
      }
    });
  }
  ~BareUnixServer() {
    ::shutdown(listener_, SHUT_RDWR);  // wakes the accept
    if (loop_.joinable()) loop_.join();
    ::close(listener_);
  }
  BareUnixServer(const BareUnixServer&) = delete;
  BareUnixServer& operator=(const BareUnixServer&) = delete;

  bool serving() const { return loop_.joinable(); }

  bool round_trip() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0 &&
                    send_all(fd, kRequestLine) && receive_line(fd) == kRequestLine;
    ::close(fd);
    return ok;
  }

 private:
  sockaddr_un address_{};
  int listener_ = -1;
  std::thread loop_;
};

// One thing measured: one round trip per call, false when it failed. goal 0: reported only.
struct Candidate {
  std::string name;
  std::function<bool()> once;
  double goal = 0;
};

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs `rounds` rounds; in each, a batch of `batch` calls of the bare round trip and of every
// candidate, in an order that turns from round to round. Prints, per candidate, the median
// time per call and the median of its per-round ratio to the bare batch, beside its goal.
// Answers false when a call failed or a ratio is over its goal.
inline bool measure_interleaved(const Candidate& bare, const std::vector<Candidate>& candidates, int rounds = 31,
                                int batch = 100) {
  std::vector<Candidate> all{bare};
  all.insert(all.end(), candidates.begin(), candidates.end());
  std::vector<std::vector<double>> per_call(all.size());  // microseconds, one per round
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < all.size(); ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(round)) % all.size();
      const auto start = std::chrono::steady_clock::now();
      for (int call = 0; call < batch; ++call) {
        if (!all[i].once()) {
          std::printf("%s: a round trip failed\n", all[i].name.c_str());
          return false;
        }
      }
      const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
      per_call[i].push_back(spent.count() / batch);
    }
  }
  bool within = true;
  std::printf("%d rounds of %d calls each, interleaved; medians\n", rounds, batch);
  std::printf("  %-36s %9.1f us\n", bare.name.c_str(), median(per_call[0]));
  for (std::size_t i = 1; i < all.size(); ++i) {
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) ratios.push_back(per_call[i][round] / per_call[0][round]);
    const double ratio = median(ratios);
    std::printf("  %-36s %9.1f us  %5.2fx bare", all[i].name.c_str(), median(per_call[i]), ratio);
    if (all[i].goal > 0) {
      const bool over = ratio > all[i].goal;
      std::printf("  (goal <= %.1fx)%s", all[i].goal, over ? "  OVER" : "");
      within = within && !over;
    }
    std::printf("\n");
  }
  return within;
}

}  // namespace mykestrix::bench
