// Round trips through the real helper's pipe, as the application makes them: one connection
// per request. Ping measures the pipe and the server loop alone; the raw report adds the
// monitor call through the stand-in library (a recorded report); statistics add building the
// record and encoding it. A bare AF_UNIX round trip is measured in the same run, and the ping's
// ratio to it printed at the end; exits 1 when it is over its goal.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "bench/pipe/round_trip.h"
#include "tests/helper_service/helper_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace mykestrix;

void round_trips(benchmark::State& state, const test::HelperHarness* harness, privileged::PrivilegedRequest request) {
  for (auto _ : state) {
    auto reply = test::exchange(harness->pipe_name(), harness->token(), request);
    if (!reply || std::holds_alternative<privileged::response::Error>(*reply)) {
      state.SkipWithError(reply ? privileged::debug_response(*reply).c_str() : reply.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(reply);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  test::HelperHarness harness;
  std::filesystem::copy_file(std::filesystem::path(MK_STATS_FIXTURES) / "amd.report.json",
                             harness.hwmon_path("report.json"));
  harness.configure_hwmon({{"mode", "fixture"}, {"report", "report.json"}});
  test::HelperChild helper(harness.args(), harness.machine().root());

  namespace rq = privileged::request;
  benchmark::RegisterBenchmark("helper/ping", round_trips, &harness, privileged::PrivilegedRequest(rq::Ping{}));
  benchmark::RegisterBenchmark("helper/raw_hardware_report", round_trips, &harness,
                               privileged::PrivilegedRequest(rq::GetRawHardwareReport{}));
  benchmark::RegisterBenchmark("helper/system_stats", round_trips, &harness,
                               privileged::PrivilegedRequest(rq::GetSystemStats{}));
  benchmark::RegisterBenchmark("bare_unix_round_trip", bench::bare_unix_round_trips);
  bench::RatioReporter reporter("bare_unix_round_trip", {{"helper/ping", 3.0}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const bool within = reporter.print_ratios();

  (void)test::exchange(harness.pipe_name(), harness.token(), rq::Shutdown{});
  return helper.wait_for_exit(10s) == 0 && within ? 0 : 1;
}
