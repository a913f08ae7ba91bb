// Latency from a virtual pad's button change to its "gamepad-button" event, median and 99th
// percentile in milliseconds, reported next to the listener's 16 ms poll period and what one
// such sleep takes on this machine in the same run (goal: the 99th percentile within one poll
// period plus 2 ms). Two ways in: a pad of this
// process (as SDL's real devices arrive), and a press dropped into the machine profile by
// another process's rule (write a dot-file, rename it into place).
// Run with SDL_VIDEODRIVER=dummy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "gaming/gamepad/gamepad_listener.h"
#include "platform/gamepad.h"
#include "tests/support/test_machine.h"

namespace {

namespace pad = mykestrix::platform::gamepad;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double POLL_PERIOD_MS = 16.0;

// The time of the last button event, for the benchmark thread to wait on.
class ButtonClock {
 public:
  mykestrix::gaming::GamepadEventSink sink() {
    return [this](std::string_view name, const nlohmann::ordered_json&) {
      if (name != "gamepad-button") return;
      std::lock_guard lock(mutex_);
      ++count_;
      at_ = Clock::now();
      cv_.notify_all();
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // The time of event number `n`, or nothing within a second.
  std::optional<Clock::time_point> wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, 1s, [&] { return count_ >= n; })) return std::nullopt;
    return at_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t count_ = 0;
  Clock::time_point at_;
};

// What one 16 ms sleep of the listener's loop takes on this machine now, in milliseconds.
double measured_poll_period_ms() {
  std::vector<double> sleeps;
  for (int i = 0; i < 30; ++i) {
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    sleeps.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(sleeps.begin(), sleeps.end());
  return sleeps[sleeps.size() / 2];
}

void report(benchmark::State& state, std::vector<double> samples_ms) {
  if (samples_ms.empty()) {
    state.SkipWithError("no press reached the listener");
    return;
  }
  std::sort(samples_ms.begin(), samples_ms.end());
  const auto at = [&](double q) { return samples_ms[static_cast<std::size_t>(q * (samples_ms.size() - 1))]; };
  state.counters["median_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["poll_period_ms"] = POLL_PERIOD_MS;
  state.counters["measured_poll_ms"] = measured_poll_period_ms();
  state.counters["goal_met"] = at(0.99) <= POLL_PERIOD_MS + 2.0 ? 1 : 0;
  state.counters["samples"] = static_cast<double>(samples_ms.size());
}

template <typename Press>
void measure(benchmark::State& state, ButtonClock& clock, Press press) {
  std::vector<double> samples;
  bool down = true;
  for (auto _ : state) {
    const std::size_t want = clock.count() + 1;
    // A random phase against the poll cycle, as a person's presses have.
    std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 16000));
    const auto start = Clock::now();
    if (!press(down)) {
      state.SkipWithError("the pad refused the press");
      return;
    }
    down = !down;
    auto got = clock.wait_for(want);
    if (!got) {
      state.SkipWithError("a press got no event within a second");
      return;
    }
    samples.push_back(std::chrono::duration<double, std::milli>(*got - start).count());
  }
  mykestrix::gaming::stop_gamepad_listener();
  std::this_thread::sleep_for(100ms);
  report(state, std::move(samples));
}

void BM_PressToEventInProcessPad(benchmark::State& state) {
  mykestrix::test::TestMachine machine;
  auto virtual_pad = pad::VirtualPad::attach("MyKestrix Bench Pad");
  if (!virtual_pad) {
    state.SkipWithError(virtual_pad.error().c_str());
    return;
  }
  ButtonClock clock;
  mykestrix::gaming::start_gamepad_listener(clock.sink());
  std::this_thread::sleep_for(200ms);
  measure(state, clock, [&](bool down) { return virtual_pad->set_button(pad::Button::South, down); });
}
BENCHMARK(BM_PressToEventInProcessPad)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_PressToEventProfilePad(benchmark::State& state) {
  mykestrix::test::TestMachine machine;
  machine.write_file("gamepad/pads.json", R"([{"name":"MyKestrix Bench Pad"}])");
  const fs::path input = machine.root() / "gamepad" / "input";
  fs::create_directories(input);
  ButtonClock clock;
  mykestrix::gaming::start_gamepad_listener(clock.sink());
  std::this_thread::sleep_for(200ms);
  int n = 0;
  measure(state, clock, [&](bool down) {
    const std::string name = std::to_string(1000000 + ++n) + ".json";
    machine.write_file("gamepad/input/." + name,
                       down ? R"({"button":"south","pressed":true})" : R"({"button":"south","pressed":false})");
    std::error_code ec;
    fs::rename(input / ("." + name), input / name, ec);
    return !ec;
  });
}
BENCHMARK(BM_PressToEventProfilePad)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
