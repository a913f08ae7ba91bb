// How long a notice takes to reach the OSD page: with the window prewarmed (built hidden
// beforehand, as the pages do at start-up) against a cold show that builds the window and
// loads its page first. Real windows of the desktop host (GTK + WebKitGTK); the time runs
// from show_osd's body until the OSD page reports the notice. The last line gives the ratio
// (goal: the prewarmed show within a fifth of the cold one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "commands/dispatcher.h"
#include "osd/osd_commands.h"
#include "osd/osd_window.h"
#include "platform/shell/app.h"
#include "platform/shell/gtk/gtk_host.h"

namespace {

using namespace mykestrix;
using namespace std::chrono_literals;

constexpr std::string_view kMainPage = R"(<!doctype html><html><body>main</body></html>)";
// The OSD page's part that matters here: the notice from the event, or the latest one when
// the page loaded after it.
constexpr std::string_view kOsdPage =
    R"(<!doctype html><html><head><script type="module" src="/osd.js"></script></head><body></body></html>)";
constexpr std::string_view kOsdScript = R"(
const ipc = window.__MK_IPC__;
const seen = (p) => { if (p) ipc.invoke('seen', { n: Number(p.value) }); };
ipc.listen('osd-data', (m) => seen(m.payload));
ipc.invoke('get_latest_osd_data', {}).then(seen);
)";

class Signal {
 public:
  void set(std::int64_t value) {
    std::lock_guard lock(mutex_);
    value_ = value;
    cv_.notify_all();
  }
  bool wait_for(std::int64_t value, std::chrono::seconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return value_ >= value; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::int64_t value_ = -1;
};

struct Bench {
  std::optional<shell::App> app;
  Signal seen;
  std::int64_t next = 0;
  double cold_seconds = 0;
  std::int64_t cold_runs = 0;
  double warm_seconds = 0;
  std::int64_t warm_runs = 0;
};
Bench* bench = nullptr;

// One show of notice `n`; the seconds until the page has it, or a negative value.
double timed_show(std::int64_t n) {
  auto osd_state = bench->app->try_state<osd::OsdState>();
  const auto start = std::chrono::steady_clock::now();
  auto shown = osd::show_osd_window(*bench->app, *osd_state,
                                    osd::OsdPayload{"touchpad", std::to_string(n), {}, {}, {}, {}, "top-right"}, -1);
  if (!shown || !bench->seen.wait_for(n)) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ShowOsdCold(benchmark::State& state) {
  for (auto _ : state) {
    if (auto window = bench->app->get_window(osd::OSD_WINDOW_LABEL)) (void)window->destroy();
    const double seconds = timed_show(++bench->next);
    if (seconds < 0) {
      state.SkipWithError("the OSD page never got the notice");
      return;
    }
    state.SetIterationTime(seconds);
    bench->cold_seconds += seconds;
    ++bench->cold_runs;
  }
}
BENCHMARK(BM_ShowOsdCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ShowOsdPrewarmed(benchmark::State& state) {
  if (auto window = bench->app->get_window(osd::OSD_WINDOW_LABEL)) (void)window->destroy();
  auto osd_state = bench->app->try_state<osd::OsdState>();
  (void)osd::prewarm_osd_window(*bench->app, *osd_state);
  std::this_thread::sleep_for(1s);  // the hidden window's page loads meanwhile
  for (auto _ : state) {
    (void)osd::hide_osd_window_inner(*bench->app);
    const double seconds = timed_show(++bench->next);
    if (seconds < 0) {
      state.SkipWithError("the OSD page never got the notice");
      return;
    }
    state.SetIterationTime(seconds);
    bench->warm_seconds += seconds;
    ++bench->warm_runs;
  }
}
BENCHMARK(BM_ShowOsdPrewarmed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

std::vector<shell::EmbeddedAsset> assets(std::vector<std::vector<std::uint8_t>>& storage) {
  auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  storage = {shell::brotli_encode(bytes(kMainPage)), shell::brotli_encode(bytes(kOsdPage)),
             shell::brotli_encode(bytes(kOsdScript))};
  return {{"/index.html", storage[0], "text/html"},
          {"/osd.html", storage[1], "text/html"},
          {"/osd.js", storage[2], "text/javascript"}};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto host = shell::gtk::GtkHost::create({});
  if (!host) {
    std::fprintf(stderr, "bench_osd: %s (run it under xvfb-run)\n", host.error().c_str());
    return 1;
  }
  std::vector<std::vector<std::uint8_t>> storage;
  const std::vector<shell::EmbeddedAsset> table = assets(storage);
  shell::Context context;
  context.assets = {table, {}};
  shell::WindowConfig window;
  window.label = "main";
  context.config.windows.push_back(window);

  Bench state;
  bench = &state;
  auto registry = std::make_shared<commands::CommandRegistry>();
  if (auto r = osd::register_osd_commands(*registry); !r) {
    std::fprintf(stderr, "bench_osd: %s\n", r.error().c_str());
    return 1;
  }
  const commands::CommandEntry seen[] = {
      {"seen", commands::Mode::Sync,
       [](shell::Invoke& call) {
         bench->seen.set(call.args.value("n", std::int64_t{-1}));
         call.resolve(nullptr);
       }},
  };
  (void)registry->add(seen);

  shell::Builder builder;
  builder.invoke_handler(commands::make_invoke_handler(registry)).setup([registry](shell::App& app) {
    registry->manage_states(app);
    return shell::ShellResult{};
  });
  auto app = builder.build(std::move(context), **host);
  if (!app) {
    std::fprintf(stderr, "bench_osd: %s\n", app.error().c_str());
    return 1;
  }
  state.app = *app;
  std::thread runner;
  const int code = app->run([&](shell::App& a, shell::RunEvent& event) {
    if (event.kind() != shell::RunEvent::Kind::Ready) return;
    runner = std::thread([a] {
      benchmark::RunSpecifiedBenchmarks();
      a.exit(0);
    });
  });
  if (runner.joinable()) runner.join();
  benchmark::Shutdown();
  bool over = true;  // no figure is over the goal too
  if (state.cold_runs && state.warm_runs) {
    const double cold = state.cold_seconds / static_cast<double>(state.cold_runs);
    const double warm = state.warm_seconds / static_cast<double>(state.warm_runs);
    over = warm / cold > 0.2;
    std::printf("show_osd to the page: cold %.1f ms, prewarmed %.1f ms, prewarmed/cold = %.3f (goal <= 0.200): %s\n",
                cold * 1e3, warm * 1e3, warm / cold, over ? "OVER" : "OK");
  }
  state.app.reset();
  return code != 0 ? code : over ? 1 : 0;
}
