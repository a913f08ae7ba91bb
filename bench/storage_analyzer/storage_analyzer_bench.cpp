// The analyzer's walks against du on the same trees, in one run. Each benchmark checks its
// totals against the sizes of the files it made, so a fast wrong answer fails the run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "system/storage_analyzer/storage_analyzer.h"

namespace {

namespace fs = std::filesystem;
using namespace mykestrix;

constexpr int WIDE_FOLDERS = 2000;
constexpr int FILES_PER_FOLDER = 10;
constexpr int BRANCHES = 8;  // per level of a common folder, three levels deep

struct Trees {
  fs::path profile;
  fs::path root;
  fs::path wide;  // many subfolders, one level deep
  std::uint64_t wide_bytes = 0;
  std::vector<fs::path> common;  // the nine folders
  std::uint64_t common_bytes = 0;
};

std::uint64_t write_file(const fs::path& file, std::size_t size) {
  std::ofstream(file, std::ios::binary) << std::string(size, 'k');
  return size;
}

// Removes the trees once the run is over (only when a benchmark made them). It keeps the
// folder's path itself: the trees are a function's static, gone before this object is.
struct Cleanup {
  ~Cleanup() {
    if (profile.empty()) return;
    std::error_code ec;
    fs::remove_all(profile, ec);
  }
  fs::path profile;
} cleanup;

const Trees& trees() {
  static const Trees made = [] {
    Trees t;
    // A machine profile of the run's own: C:\bench is <profile>/drives/c/bench.
    const fs::path profile = fs::temp_directory_path() / ("mk-bench-storage-" + std::to_string(::getpid()));
    fs::remove_all(profile);
    ::setenv("MYKESTRIX_MACHINE", profile.c_str(), 1);
    cleanup.profile = profile;  // before the first file, so a run stopped half-way is tidied too
    t.profile = profile;
    t.root = profile / "drives" / "c" / "bench";
    t.wide = t.root / "wide";
    for (int i = 0; i < WIDE_FOLDERS; ++i) {
      const fs::path folder = t.wide / ("folder" + std::to_string(i));
      fs::create_directories(folder);
      for (int f = 0; f < FILES_PER_FOLDER; ++f)
        t.wide_bytes += write_file(folder / ("f" + std::to_string(f)), 100 + static_cast<std::size_t>(f));
    }
    // Files at levels 1 to 3 of each folder, nothing deeper, so du and the walk see the same.
    for (const char* name :
         {"Downloads", "Documents", "Desktop", "Pictures", "Videos", "Music", "Roaming", "Local", "Temp"}) {
      const fs::path top = t.root / "home" / name;
      t.common.push_back(top);
      for (int a = 0; a < BRANCHES; ++a) {
        const fs::path one = top / ("a" + std::to_string(a));
        fs::create_directories(one);
        t.common_bytes += write_file(top / ("top" + std::to_string(a)), 50);
        for (int b = 0; b < BRANCHES; ++b) {
          const fs::path two = one / ("b" + std::to_string(b));
          fs::create_directories(two);
          t.common_bytes += write_file(one / ("mid" + std::to_string(b)), 70);
          for (int c = 0; c < BRANCHES; ++c) t.common_bytes += write_file(two / ("leaf" + std::to_string(c)), 90);
        }
      }
    }
    // The home folder's six are found through USERPROFILE; the other three have variables of their own.
    platform::set_env("USERPROFILE", "C:\\bench\\home");
    platform::set_env("APPDATA", "C:\\bench\\home\\Roaming");
    platform::set_env("LOCALAPPDATA", "C:\\bench\\home\\Local");
    platform::set_env("TEMP", "C:\\bench\\home\\Temp");
    return t;
  }();
  return made;
}

std::string du_command(const std::vector<fs::path>& folders) {
  std::string command = "du -sb";
  for (const auto& f : folders) command += " '" + f.string() + "'";
  return command + " > /dev/null";
}

void BM_AnalyzeFolder(benchmark::State& state) {
  const Trees& t = trees();
  for (auto _ : state) {
    auto infos = system::analyze_folder("C:\\bench\\wide");
    if (!infos) {
      state.SkipWithError(infos.error().to_string().c_str());
      return;
    }
    std::uint64_t total = 0;
    for (const auto& info : *infos) total += info.size;
    if (infos->size() != WIDE_FOLDERS || total != t.wide_bytes) {
      state.SkipWithError(("analyze_folder: " + std::to_string(infos->size()) + " entries, " + std::to_string(total) +
                           " bytes of " + std::to_string(t.wide_bytes))
                              .c_str());
      return;
    }
    benchmark::DoNotOptimize(total);
  }
}

void BM_DuOnTheWideFolder(benchmark::State& state) {
  const std::string command = du_command({trees().wide});
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("du failed");
  }
}

void BM_CommonFoldersSize(benchmark::State& state) {
  const Trees& t = trees();
  for (auto _ : state) {
    const auto infos = system::get_common_folders_size();
    std::uint64_t total = 0;
    for (const auto& info : infos) total += info.size;
    if (infos.size() != t.common.size() || total != t.common_bytes) {
      state.SkipWithError("get_common_folders_size totals differ from the files' sizes");
      return;
    }
    benchmark::DoNotOptimize(total);
  }
}

void BM_DuOnTheCommonFolders(benchmark::State& state) {
  const std::string command = du_command(trees().common);
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("du failed");
  }
}

BENCHMARK(BM_AnalyzeFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DuOnTheWideFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommonFoldersSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DuOnTheCommonFolders)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
