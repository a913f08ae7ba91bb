// Round trips between a page and the back end through the desktop host (GTK + WebKitGTK),
// with the real core: the page's calls go through the script-message handler, answers and
// events come back as scripts evaluated in the view.
//
// The GTK loop owns the main thread, so the benchmarks run on a thread of their own once
// the page is up, and end the application when they are done.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/shell/app.h"
#include "platform/shell/gtk/gtk_host.h"
#include "platform/shell/invoke.h"

namespace {

using namespace mykestrix::shell;

// "ping" {n}: the page answers with one call of "pong" {n}.
// "run" {count, batch}: the page makes `count` calls of "noop", one after the other (each
// waiting for its answer), then calls "done" {batch}.
constexpr std::string_view kPage =
    R"(<!doctype html><html><head><script type="module" src="/bench.js"></script></head><body></body></html>)";
constexpr std::string_view kScript = R"(
const ipc = window.__MK_IPC__;
ipc.listen('ping', (m) => ipc.invoke('pong', { n: m.payload.n }));
ipc.listen('run', async (m) => {
  for (let i = 0; i < m.payload.count; i++) await ipc.invoke('noop', { i });
  ipc.invoke('done', { batch: m.payload.batch });
});
ipc.invoke('ready', {});
)";

// The last number the page reported, for the benchmark thread to wait on.
class Signal {
 public:
  void set(std::int64_t value) {
    std::lock_guard lock(mutex_);
    value_ = value;
    cv_.notify_all();
  }
  bool wait_for(std::int64_t value, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return value_ == value; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::int64_t value_ = -1;
};

struct Bench {
  std::optional<App> app;
  Signal ready;
  Signal pong;
  Signal done;
};
Bench* bench = nullptr;

void BM_BackEndEventToPageAndCallBack(benchmark::State& state) {
  std::int64_t n = 0;
  for (auto _ : state) {
    ++n;
    bench->app->emit("ping", {{"n", n}});
    if (!bench->pong.wait_for(n)) {
      state.SkipWithError("the page did not answer");
      return;
    }
  }
}
BENCHMARK(BM_BackEndEventToPageAndCallBack)->UseRealTime();

// One iteration: `count` page calls, each waiting for its answer. Items are round trips.
void BM_PageInvokeRoundTrip(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  std::int64_t batch = 0;
  for (auto _ : state) {
    ++batch;
    bench->app->emit("run", {{"count", count}, {"batch", batch}});
    if (!bench->done.wait_for(batch)) {
      state.SkipWithError("the page did not finish its calls");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PageInvokeRoundTrip)->Arg(100)->UseRealTime();

std::vector<EmbeddedAsset> assets(std::vector<std::vector<std::uint8_t>>& storage) {
  auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  storage = {brotli_encode(bytes(kPage)), brotli_encode(bytes(kScript))};
  return {{"/index.html", storage[0], "text/html"}, {"/bench.js", storage[1], "text/javascript"}};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto host = gtk::GtkHost::create({});
  if (!host) {
    std::fprintf(stderr, "bench_shell_desktop: %s (run it under xvfb-run)\n", host.error().c_str());
    return 1;
  }
  std::vector<std::vector<std::uint8_t>> storage;
  const std::vector<EmbeddedAsset> table = assets(storage);
  Context context;
  context.assets = {table, {}};
  WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  context.config.windows.push_back(window);

  Bench state;
  bench = &state;
  auto commands = std::make_shared<CommandTable>();
  using Mode = CommandTable::Mode;
  auto report = [](Signal& signal, const char* key) {
    return [&signal, key](Invoke& call) {
      signal.set(call.args.value(key, std::int64_t{-1}));
      call.resolve(nullptr);
    };
  };
  (void)commands->add("ready", Mode::Sync, [](Invoke& call) {
    bench->ready.set(1);
    call.resolve(nullptr);
  });
  (void)commands->add("pong", Mode::Sync, report(state.pong, "n"));
  (void)commands->add("done", Mode::Sync, report(state.done, "batch"));
  (void)commands->add("noop", Mode::Sync, [](Invoke& call) { call.resolve(call.args); });

  Builder builder;
  builder.invoke_handler([commands](Invoke& call) { return commands->dispatch(call); });
  auto app = builder.build(std::move(context), **host);
  if (!app) {
    std::fprintf(stderr, "bench_shell_desktop: %s\n", app.error().c_str());
    return 1;
  }
  state.app = *app;
  std::thread runner;
  int failed = 0;
  const int code = app->run([&](App& a, RunEvent& event) {
    if (event.kind() != RunEvent::Kind::Ready) return;
    runner = std::thread([&failed, a] {
      if (bench->ready.wait_for(1)) {
        benchmark::RunSpecifiedBenchmarks();
      } else {
        std::fprintf(stderr, "bench_shell_desktop: the page never came up\n");
        failed = 1;
      }
      a.exit(0);
    });
  });
  if (runner.joinable()) runner.join();
  benchmark::Shutdown();
  state.app.reset();
  return failed ? failed : code;
}
