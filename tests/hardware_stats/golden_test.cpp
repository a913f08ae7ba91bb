#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hardware/stats_builder.h"
#include "hardware/system_stats_json.h"

namespace mykestrix::hardware {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Each fixtures/<name>.report.json is built and written; the answer must equal
// fixtures/<name>.stats.json byte for byte. MK_UPDATE_GOLDEN=1 rewrites the expected files
// (review the diff before committing it).
TEST(GoldenReports, StatisticsMatchTheRecordedAnswers) {
  const fs::path dir = MK_HARDWARE_FIXTURES;
  const bool update = std::getenv("MK_UPDATE_GOLDEN") != nullptr;
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    if (!file.ends_with(".report.json")) continue;
    const std::string name = file.substr(0, file.size() - std::string(".report.json").size());
    SystemStats stats = new_system_stats();
    build_system_stats(stats, read_file(entry.path()),
                       [&](std::string_view line) { ADD_FAILURE() << name << ": " << line; });
    // The text the page receives: the answer as the shell writes it.
    const std::string actual =
        system_stats_answer(stats).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    const fs::path expected_path = dir / (name + ".stats.json");
    if (update) std::ofstream(expected_path, std::ios::binary) << actual;
    EXPECT_EQ(actual, read_file(expected_path)) << name;
    ++compared;
  }
  EXPECT_GE(compared, 4);
}

}  // namespace
}  // namespace mykestrix::hardware
