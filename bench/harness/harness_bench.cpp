// The command harness's cost per call must not grow with the calls made before it in one
// run. One run of 400 calls writes its lines into a stream that stamps each line as it
// arrives; the median gap between answers of the last 50 calls is set against that of calls
// 11 to 60 (after the start settles). Goal: the late calls within 1.5 times the early ones.
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/common/interleaved.h"
#include "tests/harness/harness.h"
#include "tests/support/test_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCalls = 400;

// A stream that keeps the time each answer line ends.
struct Stamps {
  std::vector<Clock::time_point> answers;
  std::string line;
};

ssize_t stamp(void* cookie, const char* data, std::size_t size) {
  auto& stamps = *static_cast<Stamps*>(cookie);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') {
      stamps.line += data[i];
      continue;
    }
    if (stamps.line.starts_with("{\"ok\"") || stamps.line.starts_with("{\"err\"")) stamps.answers.push_back(Clock::now());
    stamps.line.clear();
  }
  return static_cast<ssize_t>(size);
}

std::vector<double> gaps(const std::vector<Clock::time_point>& times, std::size_t from, std::size_t to) {
  std::vector<double> out;
  for (std::size_t i = from; i < to && i < times.size(); ++i)
    out.push_back(std::chrono::duration<double>(times[i] - times[i - 1]).count());
  return out;
}

}  // namespace

int main() {
  mykestrix::test::TestMachine machine;
  mykestrix::harness::Request request;
  for (int i = 0; i < kCalls; ++i) request.calls.push_back({"get_privileged_helper_status", nlohmann::json::object()});
  Stamps stamps;
  cookie_io_functions_t io{nullptr, stamp, nullptr, nullptr};
  std::FILE* out = ::fopencookie(&stamps, "w", io);
  if (!out) return 1;
  const int code = mykestrix::harness::run(request, out);
  std::fclose(out);
  if (code != mykestrix::harness::EXIT_ALL_OK || stamps.answers.size() != kCalls) {
    std::fprintf(stderr, "harness bench: the run ended with %d and %zu answers\n", code, stamps.answers.size());
    return 1;
  }
  const mykestrix::bench::Sides sides{mykestrix::bench::median(gaps(stamps.answers, kCalls - 50, kCalls)),
                                      mykestrix::bench::median(gaps(stamps.answers, 11, 61))};
  return mykestrix::bench::report("harness, one of the last 50 of 400 calls", "one of calls 11-60", sides, 1.5) ? 0 : 1;
}
