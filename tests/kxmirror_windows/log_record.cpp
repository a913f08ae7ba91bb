// The client's logging functions for the Windows system tests, which link the system files
// without the window library behind the real logger: every line is kept for the cases.
#include "tests/kxmirror_windows/log_record.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "util/log.h"

namespace kxmirror {

namespace {

std::mutex lines_mutex;
std::vector<std::string> lines;

}  // namespace

void vl_logv(vl_log_level /*level*/, const char* fmt, va_list ap) {
  char text[1024];
  std::vsnprintf(text, sizeof(text), fmt, ap);
  std::lock_guard lock(lines_mutex);
  lines.emplace_back(text);
}

void vl_log(vl_log_level level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vl_logv(level, fmt, ap);
  va_end(ap);
}

void vl_log_oom(const char* file, int line, const char* func) {
  vl_log(VL_LOG_LEVEL_ERROR, "OOM: %s:%d %s()", file, line, func);
}

namespace testing {

std::vector<std::string> logged_lines() {
  std::lock_guard lock(lines_mutex);
  return lines;
}

void clear_logged_lines() {
  std::lock_guard lock(lines_mutex);
  lines.clear();
}

}  // namespace testing

}  // namespace kxmirror
