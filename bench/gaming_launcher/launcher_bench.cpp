// detect_all_games on about 300 fixture games against `find` over the same folders (goal:
// within 2x), and get_folder_size on a large real tree (/usr/share, warm) against `du -sbLl`,
// which counts as it does: links followed, hard links each time (goal: at least as fast).
// Both sides run in alternating rounds of one run; the medians' ratio is printed beside its
// goal, and the bench exits 1 when a goal is missed.
#include <chrono>
#include <cstdio>
#include <fstream>

#include "bench/common/interleaved.h"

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

// Seconds the tool ran; negative when it could not run or ended above `worst_exit`.
double run_tool(const std::string& program, const std::vector<std::string>& args, std::uint32_t worst_exit = 0) {
  mykestrix::platform::ProcessOptions options;
  options.program = program;
  options.args = args;
  const auto start = Clock::now();
  auto out = mykestrix::platform::run_process(options);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!out || out->exit_code > worst_exit) return -1;
  return seconds;
}

bool detect_all_games_against_find() {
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
    std::fprintf(stderr, "launcher bench: the fixture does not give 300 games\n");
    return false;
  }
  const auto run = mykestrix::bench::interleave(
      21,
      [] {
        return mykestrix::bench::seconds_of([] {
          if (mykestrix::gaming::detect_all_games().size() != 300) std::abort();
        });
      },
      [&] {
        return run_tool("/usr/bin/find", {apps.string(), xbox.string(), "-maxdepth", "5", "(", "-name", "*.exe", "-o",
                                          "-name", "*.acf", ")", "-print"});
      });
  return run.ok && mykestrix::bench::report("detect_all_games, 300 games", "find", run.sides, 2.0);
}

bool folder_size_against_du() {
  const fs::path tree = "/usr/share";
  auto expected = mykestrix::gaming::get_folder_size(tree.string());
  if (!expected || *expected == 0) {
    std::fprintf(stderr, "launcher bench: %s gives no size\n", tree.c_str());
    return false;
  }
  std::printf("(%s: %llu bytes in files)\n", tree.c_str(), static_cast<unsigned long long>(*expected));
  const auto run = mykestrix::bench::interleave(
      11,
      [&] {
        return mykestrix::bench::seconds_of([&] {
          if (mykestrix::gaming::get_folder_size(tree.string()).value_or(0) != *expected) std::abort();
        });
      },
      // du ends with 1 over a link that leads nowhere, which a real tree may hold.
      [&] { return run_tool("/usr/bin/du", {"-sbLl", tree.string()}, 1); });
  return run.ok && mykestrix::bench::report("get_folder_size, /usr/share warm", "du -sbLl", run.sides, 1.0);
}

}  // namespace

int main() {
  const bool detect = detect_all_games_against_find();
  const bool folder = folder_size_against_du();
  return detect && folder ? 0 : 1;
}
