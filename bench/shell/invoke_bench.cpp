// Invoke calls per second through the headless host: a page message parsed, dispatched,
// answered and delivered back, for a synchronous command, an asynchronous one and a
// granted plugin call. Rates are per wall-clock second: a call crosses threads twice.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/environment.h"
#include "platform/process.h"

#include "platform/shell/headless/headless_host.h"
#include "platform/shell/invoke.h"
#include "platform/shell/plugins/store.h"

namespace mykestrix::shell {
namespace {

std::unique_ptr<headless::HeadlessSession> start() {
  // The store plugin needs a profile; the bench uses one of its own in the temp folder.
  static const std::filesystem::path profile = [] {
    auto p =
        std::filesystem::temp_directory_path() / ("mk-bench-shell-" + std::to_string(platform::current_process_id()));
    std::filesystem::create_directories(p);
    platform::set_env("MYKESTRIX_MACHINE", p.string());
    return p;
  }();
  auto table = std::make_shared<CommandTable>();
  (void)table->add("echo_sync", CommandTable::Mode::Sync, [](Invoke& call) { call.resolve(call.args); });
  (void)table->add("echo_async", CommandTable::Mode::Async, [](Invoke& call) { call.resolve(call.args); });
  auto session = headless::HeadlessSession::start([table](headless::HeadlessHost& host) {
    Context c;
    c.config.product_name = "MyKestrix";
    WindowConfig main;
    main.label = "main";
    c.config.windows = {main};
    c.grants.capabilities = {Capability{"bench", "", {"main"}, {Permission{"store:allow-get", {}, {}}}}};
    Builder b;
    b.invoke_handler([table](Invoke& call) { return table->dispatch(call); });
    b.plugin(std::make_unique<store::StorePlugin>());
    return b.build(std::move(c), host);
  });
  if (!session) std::abort();
  return std::move(*session);
}

void run(benchmark::State& state, const std::string& cmd, const nlohmann::json& args) {
  auto session = start();
  for (auto _ : state) {
    auto answer = session->invoke("main", cmd, args);
    if (!answer || !answer->ok) {
      state.SkipWithError("a call failed");
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations());
  // The headless window keeps what it received; drop it between runs.
  session->exit(0);
}

// The profile folder goes when the program ends.
struct RemoveProfile {
  ~RemoveProfile() {
    std::error_code ec;
    std::filesystem::remove_all(
        std::filesystem::temp_directory_path() / ("mk-bench-shell-" + std::to_string(platform::current_process_id())),
        ec);
  }
} remove_profile;

void BM_InvokeSync(benchmark::State& state) { run(state, "echo_sync", {{"tooltip", "MyKestrix - Ready"}}); }
void BM_InvokeAsync(benchmark::State& state) { run(state, "echo_async", {{"count", 1}}); }
void BM_InvokePluginWithGrant(benchmark::State& state) {
  run(state, "plugin:store|get", {{"path", "bench.json"}, {"key", "k"}});
}

BENCHMARK(BM_InvokeSync)->Unit(benchmark::kMicrosecond)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_InvokeAsync)->Unit(benchmark::kMicrosecond)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_InvokePluginWithGrant)->Unit(benchmark::kMicrosecond)->Iterations(20000)->UseRealTime();

}  // namespace
}  // namespace mykestrix::shell

BENCHMARK_MAIN();
