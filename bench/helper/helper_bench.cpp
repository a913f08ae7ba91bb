// Round trips through the real helper's pipe, one connection per request, interleaved with a
// bare AF_UNIX round trip in the same run. The ping goes through the application's own
// transport (the exchange with its retry policy and the check of the serving process) and
// through the application's helper manager (the status probe that get_privileged_helper_status
// answers, on a helper the manager launched itself), both with the goal, and through the test
// harness's plain exchange; the raw report adds the
// monitor call through the stand-in library (a recorded report), statistics add building and
// encoding the record (both reported only). Exits 1 only when a ratio is over its goal or the
// helper fails.
#include <filesystem>

#include "platform/process.h"

#include "bench/pipe/round_trip.h"
#include "privileged/client/manager.h"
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

  namespace rq = privileged::request;
  privileged::PrivilegedHelperManager::Options where;
  where.locations.program_dir = std::filesystem::path(MK_PRODUCT_DIR);
  where.locations.resource_dir = std::filesystem::path(MK_PRODUCT_DIR);
  privileged::PrivilegedHelperManager manager(std::move(where));
  if (auto started = manager.start("bench"); !started) {
    std::printf("the manager could not start the helper: %s\n", started.error().message.c_str());
    return 1;
  }
  // The manager's session: the launched helper, its pipe and token (one helper per machine).
  const privileged::PrivilegedSession session = *manager.session();
  const auto ready = [&] { return manager.status().status == privileged::PrivilegedHelperState::Ready; };
  const auto harness_exchange = [&](const privileged::PrivilegedRequest& request) {
    return answered(test::exchange(session.pipe_name, session.token, request));
  };
  if (!bare.serving() || !ready()) {  // the status probe waits for the pipe within its window
    std::printf("the helper did not answer\n");
    return 1;
  }
  const privileged::RetryPolicy retry{nullptr, 10s, 100ms};
  const bool within = bench::measure_interleaved(
      {"bare AF_UNIX round trip", [&] { return bare.round_trip(); }},
      {{"helper ping, application transport",
        [&] {
          auto reply = privileged::exchange(session, rq::Ping{}, {}, retry);
          return reply && std::holds_alternative<privileged::response::Ok>(*reply);
        },
        3.0},
       {"helper ping, application manager", ready, 3.0},
       {"helper ping, test harness", [&] { return harness_exchange(rq::Ping{}); }},
       {"helper raw hardware report", [&] { return harness_exchange(rq::GetRawHardwareReport{}); }},
       {"helper system stats", [&] { return harness_exchange(rq::GetSystemStats{}); }}},
      21, 50);

  // The shutdown itself waits (briefly) for the acknowledging helper's process to end.
  const bool stopped = manager.shutdown().status == privileged::PrivilegedHelperState::Stopped &&
                       !platform::process_exists(session.helper_pid);
  if (!stopped) std::printf("the helper did not end after its shutdown\n");
  return within && stopped ? 0 : 1;
}
