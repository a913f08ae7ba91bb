#pragma once
// A child process for the cross-process cases: the peer program with its arguments, its
// standard output captured, waited for or killed by the test.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace mykestrix::platform::testing {

class Child {
 public:
  explicit Child(const std::vector<std::string>& args);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();  // kills and reaps a child still running

  pid_t pid() const { return pid_; }
  // Reads standard output up to and including the next '\n' (empty at its end, and after
  // 10 s without a whole line, so a silent child fails the test instead of hanging it).
  std::string read_line();
  // Closes the child's standard input (the peer's signal to let go and exit).
  void close_stdin();
  // Waits for the exit; answers the exit code, or 128 + signal. A child still running after
  // 10 s is killed and answers -2.
  int wait();
  void kill();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int in_fd_ = -1;
  std::string buffered_;
};

// The peer program's path (built beside the tests).
std::string peer_program();

// The tests' temp folder, its path as the text the calls under test take.
class TempDir {
 public:
  std::string path() const { return dir_.path().string(); }

 private:
  mykestrix::test::TempDir dir_{"mk-ipc"};
};

}  // namespace mykestrix::platform::testing
