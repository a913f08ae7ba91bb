// A game-boost tweak applied and then reverted through the real helper's pipe, one connection
// per request as the application makes them, next to a ping in the same run. The counter
// `per_request_vs_ping` is the mean time of one boost request over the mean ping time: the
// registry write is the only work a boost request adds (goal: within 5).
#include <benchmark/benchmark.h>

#include <chrono>

#include "tests/helper_service/helper_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace mykestrix;
namespace rq = privileged::request;

double g_ping_seconds = 0;

bool ask(benchmark::State& state, const test::HelperHarness& harness, const privileged::PrivilegedRequest& request) {
  auto reply = test::exchange(harness.pipe_name(), harness.token(), request);
  if (!reply || std::holds_alternative<privileged::response::Error>(*reply)) {
    state.SkipWithError(reply ? privileged::debug_response(*reply).c_str() : reply.error().c_str());
    return false;
  }
  return true;
}

double mean_seconds(benchmark::State& state, std::chrono::steady_clock::time_point start, double requests) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
         (static_cast<double>(state.iterations()) * requests);
}

void ping(benchmark::State& state, const test::HelperHarness* harness) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!ask(state, *harness, rq::Ping{})) return;
  }
  g_ping_seconds = mean_seconds(state, start, 1);
}

void apply_and_revert(benchmark::State& state, const test::HelperHarness* harness) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!ask(state, *harness, rq::ApplyGameBoostTweak{"gpu-priority-high"})) return;
    if (!ask(state, *harness, rq::RevertGameBoostTweak{"gpu-priority-high"})) return;
  }
  if (g_ping_seconds > 0) state.counters["per_request_vs_ping"] = mean_seconds(state, start, 2) / g_ping_seconds;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  test::HelperHarness harness;
  // The boost values lie under HKEY_LOCAL_MACHINE: the helper runs elevated, as it is started.
  harness.machine().set_setting("elevated", true);
  test::HelperChild helper(harness.args(), harness.machine().root());

  benchmark::RegisterBenchmark("game_boost/ping", ping, &harness);
  benchmark::RegisterBenchmark("game_boost/apply_and_revert", apply_and_revert, &harness);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  (void)test::exchange(harness.pipe_name(), harness.token(), rq::Shutdown{});
  return helper.wait_for_exit(10s) == 0 ? 0 : 1;
}
