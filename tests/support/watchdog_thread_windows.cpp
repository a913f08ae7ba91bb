// Windows delivers no signals to threads: a plain thread does.
#include "tests/support/watchdog_thread.h"

namespace mykestrix::test {

std::thread start_watchdog_thread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace mykestrix::test
