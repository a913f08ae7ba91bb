#pragma once
// Shared helpers of the client's process tests: temp folders, log capture, the fake phone
// (fake adb + fake device server over a state folder) and a look at our child processes.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kxtest {

namespace fs = std::filesystem;

using temp_dir = mykestrix::test::TempDir;

// Collects the client's log lines ("PRIORITY: text") at debug level while it lives.
class log_capture {
 public:
  log_capture();
  ~log_capture();
  std::vector<std::string> lines() const;
  bool contains(const std::string& line) const;
  // The lines that begin with prefix.
  std::vector<std::string> starting_with(const std::string& prefix) const;
  void add(const std::string& line);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Redirects one of our standard streams (1 or 2) into a file while it lives.
class fd_capture {
 public:
  explicit fd_capture(int fd);
  ~fd_capture();
  // Stops the redirection (once) and returns what was written.
  std::string finish();

 private:
  int fd_;
  int saved_ = -1;
  temp_dir dir_{"kxmirror-adb"};
  std::string text_;
  bool done_ = false;
};

// The phone as the fakes play it: sets ADB, FAKE_ADB_STATE and KXMIRROR_SERVER_PATH for this
// process while it lives.
class fake_phone {
 public:
  fake_phone();
  ~fake_phone();
  const fs::path& state() const { return dir_.path(); }
  const fs::path& server_file() const { return server_file_; }
  void scenario(const std::string& line);
  void devices(const std::string& output);
  void prop(const std::string& name, const std::string& value);
  void write(const std::string& relative, const std::string& content);
  // Every adb call so far, without the program path.
  std::vector<std::vector<std::string>> calls() const;
  std::string read(const std::string& relative) const;

 private:
  temp_dir dir_{"kxmirror-adb"};
  fs::path server_file_;
};

// The processes whose parent is this process (zombies included).
std::vector<int> child_pids();

// A range of n consecutive local ports nobody listens on right now.
std::pair<unsigned, unsigned> free_port_range(unsigned n);

std::string join(const std::vector<std::string>& words, const std::string& sep = " ");

}  // namespace kxtest
