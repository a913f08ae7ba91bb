// Downloads, measured in one run against public tools on the same data:
// - the download engine fetching 256 MiB over loopback TLS, next to libcurl fetching the
//   same in this process into a file (a new handle each time: connection, certificate
//   check and handshake paid by both sides, no process start by either);
// - compute_file_sha256 on 1 GiB, next to `sha256sum`;
// - get_downloads while ten downloads stall (the goal: well under 100 ms).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "downloads/download_manager.h"
#include "platform/process.h"
#include "tests/downloads/download_rig.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using mykestrix::downloads::test::DownloadRig;
using mykestrix::test::Reply;
namespace fs = std::filesystem;

constexpr std::size_t BIG = 256u << 20;
constexpr std::size_t GIB = 1u << 30;

// One rig for the whole run, ended at exit (its profile and files go with it).
DownloadRig& rig() {
  static DownloadRig instance({std::chrono::seconds(30), std::chrono::seconds(300)});
  static const bool ready = [] {
    instance.server().set("/big", Reply{.body = mykestrix::downloads::test::pattern(BIG)});
    instance.server().set("/slow", Reply{.body = std::string(5000, 's'), .stall_after = 100});
    return true;
  }();
  (void)ready;
  return instance;
}

void BM_EngineDownload256MiB(benchmark::State& state) {
  auto& r = rig();
  int n = 0;
  for (auto _ : state) {
    const std::string id = "big" + std::to_string(n++);
    r.start(id, "/big", id + ".bin");
    if (!r.wait_status(id, "Completed")) state.SkipWithError("the download did not complete");
    state.PauseTiming();
    r.call("cancel_download", {{"id", id}});
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BIG));
}
BENCHMARK(BM_EngineDownload256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

std::size_t write_to_file(char* data, std::size_t size, std::size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

void BM_LibcurlDownload256MiB(benchmark::State& state) {
  auto& r = rig();
  mykestrix::test::TempDir dir("mk-bench-curl");
  const std::string target = (dir.path() / "big.bin").string();
  const std::string ca = r.server().ca_file().string();
  const std::string url = r.server().url("/big");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (auto _ : state) {
    std::FILE* file = std::fopen(target.c_str(), "wb");
    CURL* easy = curl_easy_init();
    if (!file || !easy) {
      if (file) std::fclose(file);
      state.SkipWithError("libcurl or the file could not be opened");
      return;
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_to_file);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    const bool closed = std::fclose(file) == 0;
    if (code != CURLE_OK || status != 200 || !closed || fs::file_size(target) != BIG) {
      state.SkipWithError("the libcurl download failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BIG));
}
BENCHMARK(BM_LibcurlDownload256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

const fs::path& gib_file() {
  static mykestrix::test::TempDir dir("mk-bench-sha");
  static const fs::path file = [] {
    fs::path f = dir.path() / "one.gib";
    std::ofstream out(f, std::ios::binary);
    const std::string block = mykestrix::downloads::test::pattern(1 << 20);
    for (std::size_t i = 0; i < GIB / block.size(); ++i) out << block;
    return f;
  }();
  return file;
}

void BM_ComputeFileSha256_1GiB(benchmark::State& state) {
  const auto& file = gib_file();
  for (auto _ : state) {
    auto digest = mykestrix::downloads::compute_file_sha256(file.string());
    if (!digest) state.SkipWithError("digest failed");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GIB));
}
BENCHMARK(BM_ComputeFileSha256_1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sha256sum_1GiB(benchmark::State& state) {
  const auto& file = gib_file();
  for (auto _ : state) {
    mykestrix::platform::ProcessOptions o;
    o.program = "/usr/bin/sha256sum";
    o.args = {file.string()};
    auto out = mykestrix::platform::run_process(o);
    if (!out || out->exit_code != 0) state.SkipWithError("sha256sum failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GIB));
}
BENCHMARK(BM_Sha256sum_1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GetDownloadsWhileTenStall(benchmark::State& state) {
  auto& r = rig();
  static bool started = [&r] {
    for (int i = 0; i < 10; ++i) r.start("stall" + std::to_string(i), "/slow", "stall" + std::to_string(i) + ".bin");
    return mykestrix::test::wait_until([&r] { return r.server().requests("/slow").size() >= 10; });
  }();
  if (!started) state.SkipWithError("the stalled downloads did not start");
  for (auto _ : state) benchmark::DoNotOptimize(r.call("get_downloads"));
}
BENCHMARK(BM_GetDownloadsWhileTenStall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
