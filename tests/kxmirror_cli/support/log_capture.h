#pragma once
// Captures what the client logs, through the window library's output function.

#include <mutex>
#include <string>
#include <vector>

#include "util/log.h"

namespace kxmirror::testing {

struct log_line {
  int priority;  // 2 verbose ... 7 critical
  int category;
  std::string text;
};

class log_capture {
 public:
  explicit log_capture(vl_log_level level = VL_LOG_LEVEL_VERBOSE);
  ~log_capture();
  log_capture(const log_capture&) = delete;
  log_capture& operator=(const log_capture&) = delete;

  std::vector<log_line> lines();
  // Texts of the lines at error priority, in order.
  std::vector<std::string> errors();
  // Texts of every line, in order.
  std::vector<std::string> texts();
  void clear();

  void add(int category, int priority, const char* message);

 private:
  std::mutex mutex_;
  std::vector<log_line> lines_;
};

}  // namespace kxmirror::testing
