// The application core's invoke path on the headless host: a page's call of a synchronous
// command, of the path check and of an unknown name, each from message to answer; and
// one helper exchange with the fake helper over the real pipe layer.
#include <benchmark/benchmark.h>

#include "tests/app/app_session.h"

namespace {

void BM_Invoke(benchmark::State& state, const char* command, nlohmann::json args) {
  mykestrix::test::AppSession session;
  if (session.start_error) {
    state.SkipWithError(session.start_error->c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(session.call(command, args));
}

void BM_HelperPing(benchmark::State& state) {
  mykestrix::test::AppSession session;
  if (session.start_error || !session.call("start_privileged_helper", {{"reason", "bench"}}).ok) {
    state.SkipWithError("the fake helper did not start");
    return;
  }
  (void)session.call("get_privileged_helper_status");  // waits for the pipe
  for (auto _ : state) benchmark::DoNotOptimize(session.call("get_privileged_helper_status"));
}

BENCHMARK_CAPTURE(BM_Invoke, sync_status_without_helper, "get_privileged_helper_status", nlohmann::json::object());
BENCHMARK_CAPTURE(BM_Invoke, sync_path_exists, "path_exists", nlohmann::json{{"path", "C:\\Windows"}});
BENCHMARK_CAPTURE(BM_Invoke, not_found, "no_such_command", nlohmann::json::object());
BENCHMARK(BM_HelperPing);

}  // namespace

BENCHMARK_MAIN();
