// Round trips through the real helper's pipe, one connection per request, interleaved with a
// bare AF_UNIX round trip in the same run. The ping goes through the application's own
// transport (the exchange with its retry policy and the check of the serving process), which
// carries the goal, and through the test harness's plain exchange; the raw report adds the
// monitor call through the stand-in library (a recorded report), statistics add building and
// encoding the record (both reported only). Exits 1 only when a ratio is over its goal or the
// helper fails.
#include <filesystem>

#include "bench/pipe/round_trip.h"
#include "privileged/client/transport.h"
#include "tests/helper_service/helper_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace mykestrix;

bool answered(const std::expected<privileged::PrivilegedResponse, std::string>& reply) {
  return reply && !std::holds_alternative<privileged::response::Error>(*reply);
}

}  // namespace

int main() {
  bench::BenchDir dir;
  bench::BareUnixServer bare(dir.path());
  test::HelperHarness harness;
  std::filesystem::copy_file(std::filesystem::path(MK_STATS_FIXTURES) / "amd.report.json",
                             harness.hwmon_path("report.json"));
  harness.configure_hwmon({{"mode", "fixture"}, {"report", "report.json"}});
  test::HelperChild helper(harness.args(), harness.machine().root());

  namespace rq = privileged::request;
  const auto harness_exchange = [&](const privileged::PrivilegedRequest& request) {
    return answered(test::exchange(harness.pipe_name(), harness.token(), request));
  };
  if (!bare.serving() || !harness_exchange(rq::Ping{})) return 1;  // the helper is up

  const privileged::PrivilegedSession session{harness.pipe_name(), harness.token(), {},
                                              static_cast<std::uint32_t>(helper.pid())};
  const privileged::RetryPolicy retry{nullptr, 10s, 100ms};
  const bool within = bench::measure_interleaved(
      {"bare AF_UNIX round trip", [&] { return bare.round_trip(); }},
      {{"helper ping, application transport",
        [&] {
          auto reply = privileged::exchange(session, rq::Ping{}, {}, retry);
          return reply && std::holds_alternative<privileged::response::Ok>(*reply);
        },
        3.0},
       {"helper ping, test harness", [&] { return harness_exchange(rq::Ping{}); }},
       {"helper raw hardware report", [&] { return harness_exchange(rq::GetRawHardwareReport{}); }},
       {"helper system stats", [&] { return harness_exchange(rq::GetSystemStats{}); }}},
      21, 50);

  (void)test::exchange(harness.pipe_name(), harness.token(), rq::Shutdown{});
  const auto code = helper.wait_for_exit(10s);
  if (code != 0) std::printf("the helper did not end cleanly after its shutdown\n");
  return within && code == 0 ? 0 : 1;
}
