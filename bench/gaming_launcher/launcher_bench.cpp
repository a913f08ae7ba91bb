// detect_all_games on about 300 fixture games against `find` over the same folders (goal:
// within 2x), and get_folder_size against `du -sb` on one tree (goal: at least as fast).
// Each benchmark times both sides in the same run and reports "ratio" = ours / tool's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>

#include "gaming/launcher/process_utils.h"
#include "gaming/launcher/store_scans.h"
#include "platform/process.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void write(const fs::path& file, std::size_t bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
}

double run_tool(const std::string& program, const std::vector<std::string>& args) {
  mykestrix::platform::ProcessOptions options;
  options.program = program;
  options.args = args;
  const auto start = Clock::now();
  auto out = mykestrix::platform::run_process(options);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!out || out->exit_code != 0) return -1;
  return seconds;
}

template <typename Ours, typename Theirs>
void compare(benchmark::State& state, Ours ours, Theirs theirs) {
  double ours_total = 0, theirs_total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    ours();
    ours_total += std::chrono::duration<double>(Clock::now() - start).count();
    const double tool = theirs();
    if (tool < 0) {
      state.SkipWithError("the tool failed");
      return;
    }
    theirs_total += tool;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours_total / n * 1000;
  state.counters["tool_ms"] = theirs_total / n * 1000;
  state.counters["ratio"] = ours_total / theirs_total;
}

void BM_DetectAllGamesAgainstFind(benchmark::State& state) {
  mykestrix::test::TestMachine machine;
  const fs::path steam = machine.drive_c() / "Program Files (x86)" / "Steam";
  machine.write_file("registry.json", R"({"HKEY_CURRENT_USER":{"subkeys":{"Software":{"subkeys":{"Valve":{"subkeys":
    {"Steam":{"values":[{"name":"SteamPath","type":"REG_SZ","value":"C:/Program Files (x86)/Steam"}]}}}}}}}})");
  const fs::path apps = steam / "steamapps";
  fs::create_directories(apps);
  for (int i = 0; i < 250; ++i) {
    const std::string dir = "Game " + std::to_string(i);
    std::ofstream(apps / ("appmanifest_" + std::to_string(i) + ".acf"))
        << "\"AppState\"\n{\n\t\"appid\"\t\t\"" << i << "\"\n\t\"name\"\t\t\"" << dir << "\"\n\t\"installdir\"\t\t\""
        << dir << "\"\n}\n";
    const fs::path game = apps / "common" / dir;
    write(game / ("Game" + std::to_string(i) + ".exe"), 0);
    write(game / "unins000.exe", 0);
    for (int d = 0; d < 4; ++d) write(game / "data" / ("pak" + std::to_string(d) + ".bin"), 0);
    write(game / "_CommonRedist" / "vcredist.exe", 0);
  }
  const fs::path xbox = machine.drive_c() / "XboxGames";
  for (int i = 0; i < 50; ++i) {
    const fs::path game = xbox / ("Xbox " + std::to_string(i)) / "Content";
    write(game / "game.exe", 0);
    write(game / "bin" / "helper.exe", 0);
  }
  if (mykestrix::gaming::detect_all_games().size() != 300) {
    state.SkipWithError("the fixture does not give 300 games");
    return;
  }
  compare(
      state, [] { benchmark::DoNotOptimize(mykestrix::gaming::detect_all_games()); },
      [&] {
        return run_tool("/usr/bin/find", {apps.string(), xbox.string(), "-maxdepth", "5", "(", "-name", "*.exe", "-o",
                                          "-name", "*.acf", ")", "-print"});
      });
}
BENCHMARK(BM_DetectAllGamesAgainstFind)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FolderSizeAgainstDu(benchmark::State& state) {
  mykestrix::test::TestMachine machine;
  const fs::path tree = machine.drive_c() / "Games" / "Big";
  for (int d = 0; d < 200; ++d)
    for (int f = 0; f < 20; ++f)
      write(tree / ("dir" + std::to_string(d)) / ("sub" + std::to_string(f % 4)) / ("file" + std::to_string(f)),
            static_cast<std::size_t>(f * 10));
  compare(
      state, [] { benchmark::DoNotOptimize(mykestrix::gaming::get_folder_size("C:\\Games\\Big")); },
      [&] {
        return run_tool("/usr/bin/du", {"-sb", tree.string()});
      });
}
BENCHMARK(BM_FolderSizeAgainstDu)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
