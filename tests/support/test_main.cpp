// The main of every test program: GoogleTest's, plus a watchdog. A test still running after
// the limit (MYKESTRIX_TEST_LIMIT_S, 120 s by default) is a wait without a bound somewhere;
// rather than sit until ctest's timeout, the program names the test and aborts, so the run
// goes red within minutes and says where.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  explicit Watchdog(std::chrono::seconds limit) : limit_(limit) {
    // The thread is made with every signal blocked (it inherits the mask), so a signal a test
    // sends to its own process reaches the test's threads, never this one.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    thread_ = std::thread([this] { watch(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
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
