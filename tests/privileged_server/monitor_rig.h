#pragma once
// A monitor holder over a real build of the stand-in library, a profile whose hwmon settings
// the test writes, and a manual clock that the test moves on while a request waits.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "hardware/monitor/monitor_holder.h"
#include "hwmon_variants.h"
#include "platform/clock.h"
#include "runtime/helper_task_runtime.h"
#include "tests/support/test_machine.h"

namespace mykestrix::test {

// One load per library folder for the whole test program, as the helper loads once.
inline const hardware::monitor::MonitorLibraryOutcome& library_at(const std::string& folder) {
  static auto* const loaded = new std::map<std::string, hardware::monitor::MonitorLibraryOutcome>();
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto found = loaded->find(folder);
  if (found == loaded->end())
    found = loaded->emplace(folder, hardware::monitor::load_monitor_wrapper_from(folder)).first;
  return found->second;
}

class MonitorRig {
 public:
  explicit MonitorRig(const std::string& library_dir = kHwmonLibraryDir)
      : runtime_(std::move(runtime::HelperTaskRuntime::create().value())),
        holder_(std::make_unique<hardware::monitor::MonitorHolder>(
            *runtime_, clock_,
            [library_dir]() -> const hardware::monitor::MonitorLibraryOutcome& { return library_at(library_dir); })) {
    std::filesystem::create_directories(hwmon_path(""));
  }
  ~MonitorRig() {
    release();  // nothing may stay blocked in the library once the test is over
    holder_.reset();
    runtime_->shutdown();
  }

  hardware::monitor::MonitorHolder& holder() { return *holder_; }
  platform::ManualClock& clock() { return clock_; }
  std::filesystem::path hwmon_path(const std::filesystem::path& relative) const {
    return machine_.root() / "hwmon" / relative;
  }
  void configure(nlohmann::json config) const {
    config["call_log"] = "calls.log";
    std::ofstream(hwmon_path("config.json")) << config.dump();
  }
  void release() const { std::ofstream(hwmon_path("release")) << ""; }
  std::vector<std::string> calls() const {
    std::ifstream in(hwmon_path("calls.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::size_t count_calls(const std::string& line) const {
    const auto all = calls();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
  }
  // Waits (real time) until the call log holds `line`.
  bool wait_for_call(const std::string& line,
                     std::chrono::milliseconds patience = std::chrono::milliseconds(5000)) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (count_calls(line) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Runs `call` on a thread and moves the clock on by `step` every few milliseconds until it
  // answers; the answer and how far the clock moved.
  template <typename Fn>
  auto drive(Fn call, std::chrono::milliseconds step = std::chrono::milliseconds(250)) {
    const auto started = clock_.now();
    auto answer = std::async(std::launch::async, std::move(call));
    while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) clock_.advance(step);
    return std::make_pair(answer.get(), clock_.now() - started);
  }

 private:
  TestMachine machine_;
  platform::ManualClock clock_;
  std::unique_ptr<runtime::HelperTaskRuntime> runtime_;
  std::unique_ptr<hardware::monitor::MonitorHolder> holder_;
};

}  // namespace mykestrix::test
