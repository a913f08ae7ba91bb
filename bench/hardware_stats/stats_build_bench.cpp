// Report text to SystemStats and on to the text the page receives (read, build, answer
// value, write) for a 16-core / 32-thread processor with memory, two GPUs, two disks, two
// adapters and a battery, next to a plain nlohmann::json::parse of the same text.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "hardware/stats_builder.h"
#include "hardware/system_stats_json.h"

namespace {

std::string sensor(const std::string& name, int type, double value) {
  const std::string v = std::to_string(value);
  return R"({"Name":")" + name + R"(","SensorType":)" + std::to_string(type) + R"(,"Index":0,"Value":)" + v +
         R"(,"Max":)" + v + R"(,"Min":)" + v + "}";
}

std::string report() {
  std::string cpu;
  const auto add = [&](const std::string& s) { cpu += (cpu.empty() ? "" : ",") + s; };
  for (int core = 1; core <= 16; ++core) {
    const std::string c = "Core #" + std::to_string(core);
    add(sensor(c, 3, 4200.5 + core));
    add(sensor(c, 4, 60.25 + core));
    add(sensor(c + " Thread #1", 5, 10.5 + core));
    add(sensor(c + " Thread #2", 5, 5.5 + core));
    add(sensor(c + " Distance to TjMax", 4, 30));
    add(sensor(c + " VID", 0, 1.2));
  }
  for (const char* n : {"CPU Total", "CPU Core Max"}) add(sensor(n, 5, 33.3));
  add(sensor("CPU Package", 2, 45.6));
  add(sensor("CPU Cores", 2, 40.1));
  add(sensor("CPU Package", 4, 77.7));
  std::string out = R"([{"Name":"Intel Core i9-13980HX","HardwareType":2,"Sensors":[)" + cpu + "]}";
  out += R"(,{"Name":"Generic Memory","HardwareType":3,"Sensors":[)" + sensor("Memory", 5, 50) + "," +
         sensor("Memory Used", 3, 8e9) + "," + sensor("Memory Available", 3, 8e9) + "]}";
  for (int g = 0; g < 2; ++g) {
    out += R"(,{"Name":"GPU )" + std::to_string(g) + R"(","HardwareType":4,"Sensors":[)" + sensor("GPU Core", 4, 50) +
           "," + sensor("GPU Core", 3, 2000) + "," + sensor("GPU Core", 5, 40) + "," + sensor("GPU Power", 2, 80) +
           "," + sensor("GPU Memory Used", 12, 3000) + "," + sensor("GPU Memory Total", 12, 8192) + "]}";
  }
  for (int d = 0; d < 2; ++d) {
    out += R"(,{"Name":"NVMe )" + std::to_string(d) + R"(","HardwareType":7,"Sensors":[)" +
           sensor("Temperature", 4, 40) + "," + sensor("Used Space", 5, 50) + "," + sensor("Read Rate", 14, 1e6) + "," +
           sensor("Data Read", 12, 1e12) + "]}";
  }
  for (int n = 0; n < 2; ++n) {
    out += R"(,{"Name":"Adapter )" + std::to_string(n) + R"(","HardwareType":8,"Sensors":[)" +
           sensor("Download Speed", 14, 1e5) + "," + sensor("Upload Speed", 14, 1e4) + "]}";
  }
  out += R"(,{"Name":"Battery","HardwareType":12,"Sensors":[)" + sensor("Charge Level", 10, 80) + "]}]";
  return out;
}

const std::string& text() {
  static const std::string t = report();
  return t;
}

void BM_ReportToSystemStatsJson(benchmark::State& state) {
  for (auto _ : state) {
    auto stats = mykestrix::hardware::new_system_stats();
    mykestrix::hardware::build_system_stats(stats, text());
    benchmark::DoNotOptimize(mykestrix::hardware::system_stats_answer(stats).dump());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_ReportToSystemStatsJson);

const mykestrix::hardware::SystemStats& built() {
  static const auto stats = [] {
    auto s = mykestrix::hardware::new_system_stats();
    mykestrix::hardware::build_system_stats(s, text());
    return s;
  }();
  return stats;
}

// The page's text from a built record: the answer value, written once. (The road it replaced
// wrote the record to text, parsed that into an ordered value and wrote it again; its parse
// and write alone took about 4x this, measured side by side.)
void BM_AnswerTextOnce(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mykestrix::hardware::system_stats_answer(built()).dump());
}
BENCHMARK(BM_AnswerTextOnce);

void BM_NlohmannParseOfTheSameText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_NlohmannParseOfTheSameText);

}  // namespace

BENCHMARK_MAIN();
