// Each iteration is one request as the application makes it: open a connection, write one
// line, read the one reply line, close. The server echoes on a thread of its own. The bare
// case does the same with plain socket calls, so the difference is the pipe layer's cost (its
// handshake byte, the hand-over to the instance, the instance bookkeeping). Prints the ratio
// to the bare round trip at the end; exits 1 when it is over its goal.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>

#include "bench/pipe/round_trip.h"
#include "platform/pipe.h"

namespace mp = mykestrix::platform;
namespace mb = mykestrix::bench;

namespace {

void BM_PipeLayerRoundTrip(benchmark::State& state) {
  mb::BenchDir dir;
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
      if (line && connection->write_all(*line)) (void)connection->flush();
    }
  });
  std::int64_t busy = 0;
  for (auto _ : state) {
    auto connection = mp::pipe_open("bench-pipe");
    // Counted: a client that finds the one instance busy while it is about to free.
    while (!connection && connection.error().code == mp::ERROR_PIPE_BUSY) {
      ++busy;
      connection = mp::pipe_open("bench-pipe");
    }
    if (!connection || !connection->write_all(mb::kRequestLine)) {
      state.SkipWithError("pipe exchange failed");
      break;
    }
    auto reply = connection->read_line(8192);
    if (!reply || *reply != mb::kRequestLine) {
      state.SkipWithError("wrong reply");
      break;
    }
  }
  state.counters["busy_retries"] = benchmark::Counter(static_cast<double>(busy), benchmark::Counter::kAvgIterations);
  server->shutdown();
  loop.join();
}
BENCHMARK(BM_PipeLayerRoundTrip)->UseRealTime();

BENCHMARK(mb::bare_unix_round_trips)->Name("BM_BareUnixSocketRoundTrip")->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  mb::RatioReporter reporter("BM_BareUnixSocketRoundTrip/real_time", {{"BM_PipeLayerRoundTrip/real_time", 2.0}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.print_ratios() ? 0 : 1;
}
