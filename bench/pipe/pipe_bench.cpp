// One request as the application makes it, through the pipe layer: open a connection, write
// one line, read the one reply line, close; server loops echo the line. Measured interleaved
// with the same exchange over a bare AF_UNIX socket, so the difference is the pipe layer's own
// cost (its answer byte, the instance bookkeeping). The helper's shape (eight instances, a
// loop each) carries the goal; one instance, which frees and is taken again on every request,
// is reported beside it. Exits 1 only when the ratio is over its goal.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/pipe/round_trip.h"
#include "platform/pipe.h"

namespace mp = mykestrix::platform;
namespace mb = mykestrix::bench;

namespace {

// A pipe server with `loops` instances, each echoing one line per connection.
class EchoPipe {
 public:
  EchoPipe(std::string name, unsigned loops) : name_(std::move(name)) {
    auto server = mp::PipeServer::create(name_, {.max_instances = loops});
    if (!server) {
      std::printf("%s: %s\n", name_.c_str(), server.error().display().c_str());
      return;
    }
    server_.emplace(std::move(*server));
    for (unsigned i = 0; i < loops; ++i) {
      auto instance = server_->create_instance();
      if (!instance) return;
      threads_.emplace_back([instance = std::move(*instance)]() mutable {
        for (;;) {
          auto connection = instance.wait_for_client();
          if (!connection) return;
          auto line = connection->read_line(131072);
          if (line && connection->write_all(*line)) (void)connection->flush();
        }
      });
    }
  }
  ~EchoPipe() {
    if (server_) server_->shutdown();
    for (auto& thread : threads_) thread.join();
  }
  EchoPipe(const EchoPipe&) = delete;
  EchoPipe& operator=(const EchoPipe&) = delete;

  bool serving() const { return server_.has_value(); }

  // As the application's transport opens: the request goes out without awaiting the answer;
  // a client that meets the instance busy while it frees tries again.
  bool round_trip() const {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      std::expected<std::string, mp::SysError> reply;
      auto connection = mp::pipe_open(name_, {.await_answer = false});
      if (!connection) {
        reply = std::unexpected(connection.error());
      } else if (auto written = connection->write_all(mb::kRequestLine); !written) {
        reply = std::unexpected(written.error());
      } else {
        reply = connection->read_line(8192);
      }
      if (reply) return *reply == mb::kRequestLine;
      if (reply.error().code != mp::ERROR_PIPE_BUSY) return false;
    }
    return false;
  }

 private:
  std::string name_;
  std::optional<mp::PipeServer> server_;
  std::vector<std::thread> threads_;
};

}  // namespace

int main() {
  mb::BenchDir dir;
  mb::BareUnixServer bare(dir.path());
  EchoPipe helper_shaped("bench-pipe-8", 8);
  EchoPipe single("bench-pipe-1", 1);
  if (!bare.serving() || !helper_shaped.serving() || !single.serving()) return 1;
  const bool within = mb::measure_interleaved(
      {"bare AF_UNIX round trip", [&] { return bare.round_trip(); }},
      {{"pipe layer, 8 instances", [&] { return helper_shaped.round_trip(); }, 1.5},
       {"pipe layer, 1 instance", [&] { return single.round_trip(); }}},
      61, 100);
  return within ? 0 : 1;
}
