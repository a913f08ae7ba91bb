// The round trip of get_system_stats as a page makes it: the invoke path of the headless host,
// the helper client, the real helper over its pipe, the hardware-monitor stand-in answering a
// recorded report, the statistics build and the answer. Goal: median under 5 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/run.h"
#include "platform/shell/headless/headless_host.h"
#include "tests/support/test_machine.h"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void BM_GetSystemStatsThroughTheRealHelper(benchmark::State& state) {
  mykestrix::test::TempDir pipes;
  ::setenv("MYKESTRIX_PIPE_DIR", (pipes.path() / "pipes").c_str(), 1);
  mykestrix::test::TestMachine machine;
  machine.write_file("hwmon/report.json", read_file(MK_HARDWARE_FIXTURES "/intel-hybrid.report.json"));
  machine.write_file("hwmon/config.json", R"({"mode": "fixture", "report": "report.json"})");
  mykestrix::app::AppOptions options;
  options.console = mykestrix::log::Target::Kind::Stderr;
  auto session = mykestrix::shell::headless::HeadlessSession::start(
      [options](mykestrix::shell::headless::HeadlessHost& host) -> std::expected<mykestrix::shell::App, std::string> {
        auto app = mykestrix::app::build_application(host, options);
        if (!app) return std::unexpected(app.error().message);
        return std::move(*app);
      },
      mykestrix::app::on_run_event);
  if (!session) {
    state.SkipWithError(session.error().c_str());
    return;
  }
  // The first call starts the helper; it is not measured.
  auto first = (*session)->invoke("main", "get_system_stats");
  if (!first || !first->ok) {
    state.SkipWithError("the first get_system_stats failed");
    return;
  }
  for (auto _ : state) {
    auto answer = (*session)->invoke("main", "get_system_stats");
    if (!answer || !answer->ok) {
      state.SkipWithError("get_system_stats failed");
      break;
    }
  }
  (*session)->exit(0);
  ::unsetenv("MYKESTRIX_PIPE_DIR");
}
BENCHMARK(BM_GetSystemStatsThroughTheRealHelper)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
