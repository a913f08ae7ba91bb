// One process snapshot turned into the page's records (the icon cache warm, without the
// 200 ms pause between the two refreshes), next to `ps -eo pid,ppid,user,rss,lstart,args`
// run as a child process on the same machine in the same run. The goal is the snapshot and
// collection within 2x of ps.
#include <benchmark/benchmark.h>

#include "platform/process.h"
#include "platform/process_info.h"
#include "system/process/process_list.h"

namespace {

void BM_SnapshotAndCollect(benchmark::State& state) {
  const auto cpus = static_cast<float>(mykestrix::platform::logical_cpu_count());
  {
    mykestrix::platform::ProcessSnapshot warm;
    warm.refresh_all();
    (void)mykestrix::system::collect_process_list(warm, cpus);  // fills the icon cache
  }
  std::size_t count = 0;
  for (auto _ : state) {
    mykestrix::platform::ProcessSnapshot snapshot;
    snapshot.refresh_all();
    auto list = mykestrix::system::collect_process_list(snapshot, cpus);
    mykestrix::system::sort_by_cpu(list);
    count = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["processes"] = static_cast<double>(count);
}
BENCHMARK(BM_SnapshotAndCollect)->Unit(benchmark::kMillisecond);

void BM_Ps(benchmark::State& state) {
  mykestrix::platform::ProcessOptions options;
  options.program = "/bin/ps";
  options.args = {"-eo", "pid,ppid,user,rss,lstart,args"};
  for (auto _ : state) {
    auto out = mykestrix::platform::run_process(options);
    if (!out) {
      state.SkipWithError("ps did not run");
      return;
    }
    benchmark::DoNotOptimize(out->stdout_text);
  }
}
BENCHMARK(BM_Ps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
