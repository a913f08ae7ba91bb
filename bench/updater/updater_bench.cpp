// The update download, measured in one run against curl on the same package: the updater's
// `download` (the https fetch, the streamed signature check and the file) next to
// `curl -s -o` of the same URL. The closing line gives the throughput ratio of the medians
// (goal: >= 0.9x).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include <benchmark/benchmark.h>

#include "config/app_config.h"
#include "platform/process.h"
#include "platform/shell/headless/headless_host.h"
#include "updater/updater_plugin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"
#include "tests/support/tls_server/tls_server.h"
#include "tests/updater/update_keys.h"

namespace {

namespace fs = std::filesystem;
namespace shell = mykestrix::shell;
using mykestrix::test::Reply;

constexpr std::size_t PACKAGE_SIZE = 128u << 20;
constexpr const char* PACKAGE_PATH = "/files/v1/MyKestrix_9.0.0_x64-setup.exe";
using Seconds = std::chrono::duration<double>;

// Seconds of each run, per side.
std::vector<double> updater_runs;
std::vector<double> curl_runs;

double median(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

struct Rig {
  mykestrix::test::TestMachine machine;
  mykestrix::test::TlsServer server;
  mykestrix::updater::test::SigningKey key;
  mykestrix::test::TempDir dir{"mk-bench-updater"};
  std::unique_ptr<shell::headless::HeadlessSession> session;

  Rig() {
    std::string body(PACKAGE_SIZE, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
    const fs::path package = dir.path() / "package.exe";
    std::ofstream(package, std::ios::binary) << body;
    const std::string signature = key.sign(package);
    server.set(PACKAGE_PATH, Reply{.body = std::move(body)});
    const nlohmann::json manifest = {{"version", "9.0.0"},
                                     {"url", server.url(PACKAGE_PATH)},
                                     {"signature", mykestrix::updater::test::base64(signature)}};
    server.set("/latest.json", Reply{.body = manifest.dump()});
    machine.write_file("services.json", nlohmann::json{{"CA_FILE", server.ca_file().string()},
                                                       {shell::updater::ENDPOINT_SETTING, server.url("/latest.json")}}
                                            .dump());
    auto j = nlohmann::json::parse(mykestrix::config::embedded_app_config());
    j["plugins"]["updater"]["pubkey"] = key.config_pubkey();
    shell::Context context;
    context.config = *mykestrix::config::app_config_from_json(j);
    context.grants = *mykestrix::config::grants_from_texts(mykestrix::config::embedded_capabilities());
    auto started = shell::headless::HeadlessSession::start([context](shell::headless::HeadlessHost& host) mutable {
      shell::Builder builder;
      builder.plugin(std::make_unique<shell::updater::UpdaterPlugin>());
      return builder.build(std::move(context), host);
    });
    if (started) session = std::move(*started);
  }
  ~Rig() {
    if (session) session->exit(0);
  }
  std::optional<shell::headless::Answer> call(const std::string& command, const nlohmann::json& args) {
    return session->invoke("main", "plugin:updater|" + command, args, std::chrono::seconds(120));
  }
};

Rig& rig() {
  static Rig instance;
  return instance;
}

void BM_UpdaterDownload128MiB(benchmark::State& state) {
  auto& r = rig();
  if (!r.session) return state.SkipWithError("the headless shell did not start");
  for (auto _ : state) {
    state.PauseTiming();
    auto found = r.call("check", nlohmann::json::object());
    state.ResumeTiming();
    if (!found || !found->ok || !found->value.is_object()) return state.SkipWithError("the check found nothing");
    const auto start = std::chrono::steady_clock::now();
    auto downloaded = r.call("download", {{"rid", found->value["rid"]}});
    const double took = Seconds(std::chrono::steady_clock::now() - start).count();
    if (!downloaded || !downloaded->ok) return state.SkipWithError("the download failed");
    updater_runs.push_back(took);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PACKAGE_SIZE));
}
BENCHMARK(BM_UpdaterDownload128MiB)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

void BM_CurlDownload128MiB(benchmark::State& state) {
  auto& r = rig();
  for (auto _ : state) {
    mykestrix::platform::ProcessOptions o;
    o.program = "/usr/bin/curl";
    o.args = {"-s",
              "--cacert",
              r.server.ca_file().string(),
              "-o",
              (r.dir.path() / "curl.bin").string(),
              r.server.url(PACKAGE_PATH)};
    const auto start = std::chrono::steady_clock::now();
    auto out = mykestrix::platform::run_process(o);
    const double took = Seconds(std::chrono::steady_clock::now() - start).count();
    if (!out || out->exit_code != 0) return state.SkipWithError("curl failed");
    curl_runs.push_back(took);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PACKAGE_SIZE));
}
BENCHMARK(BM_CurlDownload128MiB)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!updater_runs.empty() && !curl_runs.empty()) {
    const double ours = median(updater_runs);
    const double curl = median(curl_runs);
    std::printf(
        "update download %.0f ms, curl %.0f ms (medians of %zu and %zu runs): throughput ratio %.2fx (goal >= 0.9x)\n",
        ours * 1000, curl * 1000, updater_runs.size(), curl_runs.size(), curl / ours);
  }
  return 0;
}
