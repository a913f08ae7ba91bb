// The protocol's strict readers and writers against nlohmann::json on the same lines, in one run.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "json/reader.h"
#include "json/writer.h"
#include "privileged/protocol/codec.h"

namespace {

using namespace mykestrix;
using namespace mykestrix::privileged;

const std::string kToken = "0f3c2a9e-5b7d-4c1e-9a8b-2d6f4e1a7c3b";

const std::string& envelope_line() {
  static const std::string line = serialize_privileged_envelope(
      kToken, request::InstallDriverPackage{"C:\\Users\\me\\Downloads\\Intel Graphics Driver 31.0.101.5590.zip", true});
  return line;
}

// A key-status reply and a statistics-sized reply (a few hundred readings).
const std::string& small_reply() {
  static const std::string line = serialize_privileged_response(
      response::Json{json::Value(json::Object{{"caps_lock", json::Value(true)},
                                              {"num_lock", json::Value(false)},
                                              {"timestamp", json::Value("2026-12-21T05:00:00Z")}})});
  return line;
}

const std::string& large_reply() {
  static const std::string line = [] {
    json::Array cores;
    for (int i = 0; i < 64; ++i) {
      json::Value core;
      core.insert("name", "Core #" + std::to_string(i));
      for (const char* key : {"temperature", "load", "clock", "power"}) {
        json::Value metric;
        metric.insert("current", json::Value::from_f32(45.3F + static_cast<float>(i)));
        metric.insert("maximum", json::Value::from_f32(90.1F));
        metric.insert("minimum", json::Value::from_f32(0.1F));
        core.insert(key, std::move(metric));
      }
      cores.push_back(std::move(core));
    }
    json::Value stats;
    stats.insert("cores", json::Value(std::move(cores)));
    return serialize_privileged_response(response::Json{std::move(stats)});
  }();
  return line;
}

void BM_ReadEnvelope(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(deserialize_privileged_envelope(envelope_line()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * envelope_line().size()));
}

void BM_NlohmannParseEnvelope(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(envelope_line()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * envelope_line().size()));
}

void BM_WriteEnvelope(benchmark::State& state) {
  const PrivilegedRequest request =
      request::InstallDriverPackage{"C:\\Users\\me\\Downloads\\Intel Graphics Driver 31.0.101.5590.zip", true};
  for (auto _ : state) benchmark::DoNotOptimize(serialize_privileged_envelope(kToken, request));
}

void BM_NlohmannDumpEnvelope(benchmark::State& state) {
  const nlohmann::json parsed = nlohmann::json::parse(envelope_line());
  for (auto _ : state) benchmark::DoNotOptimize(parsed.dump());
}

void BM_ReadReply(benchmark::State& state, const std::string& (*line)()) {
  for (auto _ : state) benchmark::DoNotOptimize(deserialize_privileged_response(line()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line().size()));
}

void BM_NlohmannParseReply(benchmark::State& state, const std::string& (*line)()) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(line()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line().size()));
}

void BM_WriteLargeReply(benchmark::State& state) {
  auto reply = deserialize_privileged_response(large_reply());
  for (auto _ : state) benchmark::DoNotOptimize(serialize_privileged_response(*reply));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * large_reply().size()));
}

void BM_NlohmannDumpLargeReply(benchmark::State& state) {
  const nlohmann::json parsed = nlohmann::json::parse(large_reply());
  for (auto _ : state) benchmark::DoNotOptimize(parsed.dump());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * large_reply().size()));
}

BENCHMARK(BM_ReadEnvelope);
BENCHMARK(BM_NlohmannParseEnvelope);
BENCHMARK(BM_WriteEnvelope);
BENCHMARK(BM_NlohmannDumpEnvelope);
BENCHMARK_CAPTURE(BM_ReadReply, key_status, small_reply);
BENCHMARK_CAPTURE(BM_NlohmannParseReply, key_status, small_reply);
BENCHMARK_CAPTURE(BM_ReadReply, stats, large_reply);
BENCHMARK_CAPTURE(BM_NlohmannParseReply, stats, large_reply);
BENCHMARK(BM_WriteLargeReply);
BENCHMARK(BM_NlohmannDumpLargeReply);

}  // namespace

BENCHMARK_MAIN();
