// get_cast_status for a running client against `ps -e -o pid=` (goal: at most as long), and
// `adb version` through the runtime copy against the bare adb call (goal: at most 1.2x).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "android/adb_commands.h"
#include "android/cast_state.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;
namespace android = mykestrix::android;
namespace platform = mykestrix::platform;

namespace {

constexpr const char* DEBIAN_ADB = "/usr/bin/adb";

void BM_GetCastStatusOfARunningClient(benchmark::State& state) {
  platform::ProcessOptions sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.args = {"120"};
  auto child = platform::spawn_watched(sleeper, nullptr);
  if (!child) {
    state.SkipWithError(child.error().display().c_str());
    return;
  }
  android::CastState cast;
  cast.set({child->pid, child->start_time});
  for (auto _ : state) {
    auto status = android::get_cast_status(cast);
    if (!status.running) state.SkipWithError("the client does not read as running");
    benchmark::DoNotOptimize(status);
  }
  (void)platform::kill_process(child->pid);
}

void BM_PsListingAllPids(benchmark::State& state) {
  platform::ProcessOptions ps;
  ps.program = "ps";
  ps.args = {"-e", "-o", "pid="};
  for (auto _ : state) {
    auto out = platform::run_process(ps);
    if (!out) state.SkipWithError(out.error().display().c_str());
    benchmark::DoNotOptimize(out);
  }
}

void BM_AdbVersionThroughTheRuntime(benchmark::State& state) {
  mykestrix::test::TestMachine machine;
  mykestrix::test::TempDir resources("mk-bench-android");
  fs::create_directories(resources.path() / "tools" / "kxmirror");
  fs::copy_file(fs::canonical(DEBIAN_ADB), resources.path() / "tools" / "kxmirror" / "adb.exe");
  const android::Adb adb{resources.path()};
  for (auto _ : state) {
    auto out = adb.run({"version"}, "Failed to run adb");
    if (!out) state.SkipWithError(out.error().to_string().c_str());
    benchmark::DoNotOptimize(out);
  }
}

void BM_AdbVersionBare(benchmark::State& state) {
  platform::ProcessOptions adb;
  adb.program = DEBIAN_ADB;
  adb.args = {"version"};
  for (auto _ : state) {
    auto out = platform::run_process(adb);
    if (!out) state.SkipWithError(out.error().display().c_str());
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_GetCastStatusOfARunningClient)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PsListingAllPids)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdbVersionThroughTheRuntime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdbVersionBare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
