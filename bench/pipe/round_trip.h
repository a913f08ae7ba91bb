#pragma once
// Pieces both pipe benchmarks use: a private socket folder, the bare AF_UNIX round trip the
// pipe layer is measured against, and a reporter that prints each measured ratio to the bare
// round trip, next to its goal, once the run is done.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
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

// One request as plain socket calls make it: connect, write a line, read the echoed line,
// close; the server echoes on a thread of its own. The floor for every pipe round trip.
inline void bare_unix_round_trips(benchmark::State& state) {
  BenchDir dir;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = dir.path() + "/bare.sock";
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0) {
    state.SkipWithError("bind failed");
    ::close(listener);
    return;
  }
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    while (!stop) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      const std::string line = receive_line(fd);
      send_all(fd, line);
      ::close(fd);
    }
  });
  for (auto _ : state) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !send_all(fd, kRequestLine)) {
      state.SkipWithError("bare exchange failed");
      ::close(fd);
      break;
    }
    if (receive_line(fd) != kRequestLine) {
      state.SkipWithError("wrong reply");
      ::close(fd);
      break;
    }
    ::close(fd);
  }
  stop = true;
  ::shutdown(listener, SHUT_RDWR);  // wakes the accept
  loop.join();
  ::close(listener);
}

// The console report, then "<name> / <bare>: ratio (goal <= N)" for each benchmark given a goal.
class RatioReporter : public ::benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string bare, std::map<std::string, double> goals)
      : bare_(std::move(bare)), goals_(std::move(goals)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints the ratios; answers false when one is over its goal or missing.
  bool print_ratios() const {
    const auto bare = seconds_.find(bare_);
    if (bare == seconds_.end() || bare->second <= 0) {
      std::printf("no bare round trip measured (%s)\n", bare_.c_str());
      return false;
    }
    bool within = true;
    std::printf("\nRatios to %s (%.1f us):\n", bare_.c_str(), bare->second / 1000.0);
    for (const auto& [name, goal] : goals_) {
      const auto measured = seconds_.find(name);
      if (measured == seconds_.end()) {
        std::printf("  %-40s not measured\n", name.c_str());
        within = false;
        continue;
      }
      const double ratio = measured->second / bare->second;
      std::printf("  %-40s %6.2fx  (goal <= %.0fx)%s\n", name.c_str(), ratio, goal, ratio <= goal ? "" : "  OVER");
      within = within && ratio <= goal;
    }
    return within;
  }

 private:
  std::string bare_;
  std::map<std::string, double> goals_;
  std::map<std::string, double> seconds_;
};

}  // namespace mykestrix::bench
