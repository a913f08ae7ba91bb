// The main of every test program: GoogleTest's, plus a watchdog. A test still running after
// the limit (MYKESTRIX_TEST_LIMIT_S, 120 s by default) is a wait without a bound somewhere;
// rather than sit until ctest's timeout, the program names the test and aborts, so the run
// goes red within minutes and says where.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/watchdog_thread.h"

namespace {

class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : limit_(limit), thread_(mykestrix::test::start_watchdog_thread([this] { watch(); })) {}
  ~Watchdog() override {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void OnTestStart(const ::testing::TestInfo& info) override {
    std::lock_guard lock(mutex_);
    running_ = std::string(info.test_suite_name()) + "." + info.name();
    ++generation_;
    changed_.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard lock(mutex_);
    running_.clear();
    ++generation_;
    changed_.notify_all();
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!ended_) {
      if (running_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto generation = generation_;
      if (!changed_.wait_for(lock, limit_, [&] { return ended_ || generation_ != generation; })) {
        std::fprintf(stderr, "\n[watchdog] %s is still running after %lld s: a wait without a bound; aborting\n",
                     running_.c_str(), static_cast<long long>(limit_.count()));
        std::fflush(stderr);
        std::abort();
      }
    }
  }

  std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string running_;
  unsigned long generation_ = 0;
  bool ended_ = false;
  std::thread thread_;
};

std::chrono::seconds test_limit() {
  if (const char* text = std::getenv("MYKESTRIX_TEST_LIMIT_S"); text && *text) {
    const long seconds = std::strtol(text, nullptr, 10);
    if (seconds > 0) return std::chrono::seconds(seconds);
  }
  return std::chrono::seconds(120);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(test_limit()));
  return RUN_ALL_TESTS();
}
