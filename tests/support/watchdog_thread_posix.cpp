// The thread is made with every signal blocked (it inherits the mask), so a signal a test
// sends to its own process reaches the test's threads, never this one.
#include <pthread.h>
#include <signal.h>

#include "tests/support/watchdog_thread.h"

namespace mykestrix::test {

std::thread start_watchdog_thread(std::function<void()> body) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace mykestrix::test
