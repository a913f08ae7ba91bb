// Each iteration is one request as the application makes it: open a connection, write one
// line, read the one reply line, close. The server echoes on a thread of its own. The bare
// case does the same with plain socket calls, so the difference is the pipe layer's cost
// (its handshake byte, the flush that waits for the reader, the instance bookkeeping).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/pipe.h"

namespace mp = mykestrix::platform;

namespace {

const std::string request = "{\"token\":\"0123456789abcdef\",\"request\":{\"kind\":\"ping\"}}\n";

// A private folder for the sockets of this run.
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

void BM_PipeLayerRoundTrip(benchmark::State& state) {
  BenchDir dir;
  auto server = mp::PipeServer::create("bench-pipe", {.max_instances = 1});
  if (!server) {
    state.SkipWithError(server.error().display().c_str());
    return;
  }
  auto instance = server->create_instance();
  std::thread loop([&instance] {
    for (;;) {
      auto connection = instance->wait_for_client();
      if (!connection) return;
      auto line = connection->read_line(131072);
      if (line && connection->write_all(*line)) connection->flush();
    }
  });
  std::int64_t busy = 0;
  for (auto _ : state) {
    auto connection = mp::pipe_open("bench-pipe");
    // The one instance may still be finishing the previous client, as on Windows.
    while (!connection && connection.error().code == mp::ERROR_PIPE_BUSY) {
      ++busy;
      connection = mp::pipe_open("bench-pipe");
    }
    if (!connection || !connection->write_all(request)) {
      state.SkipWithError("pipe exchange failed");
      break;
    }
    auto reply = connection->read_line(8192);
    if (!reply || *reply != request) {
      state.SkipWithError("wrong reply");
      break;
    }
  }
  state.counters["busy_retries"] = benchmark::Counter(static_cast<double>(busy), benchmark::Counter::kAvgIterations);
  server->shutdown();
  loop.join();
}
BENCHMARK(BM_PipeLayerRoundTrip)->UseRealTime();

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

std::string read_line(int fd) {
  std::string line;
  char chunk[8192];
  while (line.find('\n') == std::string::npos) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    line.append(chunk, static_cast<std::size_t>(got));
  }
  return line;
}

void BM_BareUnixSocketRoundTrip(benchmark::State& state) {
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
      const std::string line = read_line(fd);
      write_all(fd, line);
      ::close(fd);
    }
  });
  for (auto _ : state) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !write_all(fd, request)) {
      state.SkipWithError("bare exchange failed");
      ::close(fd);
      break;
    }
    if (read_line(fd) != request) {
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
BENCHMARK(BM_BareUnixSocketRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
