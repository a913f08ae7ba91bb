#pragma once
// The thread of the test programs' watchdog, made so that it never takes a signal meant for
// the test's own threads.
#include <functional>
#include <thread>

namespace mykestrix::test {

std::thread start_watchdog_thread(std::function<void()> body);

}  // namespace mykestrix::test
