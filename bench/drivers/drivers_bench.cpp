// hash_file_sha256 against sha256sum, and unpacking a 300 MB driver package against unzip -q,
// on the same files in one run. Each benchmark checks its result (the digest, the unpacked
// size), so a fast wrong answer fails the run.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "drivers/restore/file_hash.h"
#include "privileged/server/driver_zip.h"

namespace {

namespace fs = std::filesystem;
using namespace mykestrix;

constexpr std::size_t HASHED_BYTES = 256u << 20;
constexpr int PACKAGE_FILES = 30;
constexpr std::size_t PACKAGE_FILE_BYTES = 10u << 20;  // 30 x 10 MiB: a 300 MiB package

// Bytes that compress about as well as driver binaries do: random words among runs.
std::string binary_like(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; i += 4) {
    const std::uint32_t word = (i / 4) % 3 == 0 ? 0u : random();
    for (std::size_t k = 0; k < 4 && i + k < size; ++k) out[i + k] = static_cast<char>(word >> (8 * k));
  }
  return out;
}

struct Files {
  fs::path root;
  fs::path hashed;
  std::string hashed_digest;
  fs::path package;
  std::uint64_t package_bytes = 0;
};

std::string command_output(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

const Files& files() {
  static const Files made = [] {
    Files f;
    f.root = fs::temp_directory_path() / ("mk-bench-drivers-" + std::to_string(::getpid()));
    fs::create_directories(f.root);
    f.hashed = f.root / "driver.bin";
    std::ofstream(f.hashed, std::ios::binary) << binary_like(HASHED_BYTES, 1);
    f.hashed_digest = command_output("sha256sum '" + f.hashed.string() + "'").substr(0, 64);

    f.package = f.root / "package.zip";
    int error = 0;
    zip_t* archive = zip_open(f.package.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    std::vector<std::string> contents;
    contents.reserve(PACKAGE_FILES);
    for (int i = 0; i < PACKAGE_FILES; ++i) {
      contents.push_back(binary_like(PACKAGE_FILE_BYTES, static_cast<unsigned>(i + 2)));
      const std::string name = "Display/x64/part" + std::to_string(i) + (i == 0 ? ".inf" : ".sys");
      zip_source_t* source = zip_source_buffer(archive, contents.back().data(), contents.back().size(), 0);
      const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
      f.package_bytes += PACKAGE_FILE_BYTES;
    }
    zip_close(archive);
    return f;
  }();
  return made;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    if (!files().root.empty()) fs::remove_all(files().root, ec);
  }
};

std::uint64_t tree_bytes(const fs::path& folder) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

void BM_HashFileSha256(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    auto digest = drivers::hash_file_sha256(f.hashed.string());
    if (!digest || *digest != f.hashed_digest) state.SkipWithError("digest differs from sha256sum");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * HASHED_BYTES));
}

void BM_Sha256sum(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    if (command_output("sha256sum '" + f.hashed.string() + "'").substr(0, 64) != f.hashed_digest)
      state.SkipWithError("sha256sum failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * HASHED_BYTES));
}

void BM_UnpackDriverPackage(benchmark::State& state) {
  const Files& f = files();
  const fs::path out = f.root / "unpacked";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    state.ResumeTiming();
    if (auto unpacked = privileged::unpack_zip(f.package, out); !unpacked)
      state.SkipWithError(unpacked.error().c_str());
    state.PauseTiming();
    if (tree_bytes(out) != f.package_bytes) state.SkipWithError("unpacked size differs");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.package_bytes));
}

void BM_UnzipQ(benchmark::State& state) {
  const Files& f = files();
  const fs::path out = f.root / "unzipped";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    state.ResumeTiming();
    const std::string command = "unzip -q '" + f.package.string() + "' -d '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    state.PauseTiming();
    if (tree_bytes(out) != f.package_bytes) state.SkipWithError("unzipped size differs");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.package_bytes));
}

BENCHMARK(BM_HashFileSha256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UnpackDriverPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_UnzipQ)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
  Cleanup cleanup;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
