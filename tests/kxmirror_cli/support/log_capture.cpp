#include "support/log_capture.h"

#include "util/sdl.h"

namespace kxmirror::testing {

namespace {

void capture_output(void* userdata, int category, vl_sdl_log_priority priority, const char* message) {
  static_cast<log_capture*>(userdata)->add(category, priority, message);
}

}  // namespace

log_capture::log_capture(vl_log_level level) {
  vl_set_log_level(level);
  vl_sdl_log_set_output_function(capture_output, this);
}

log_capture::~log_capture() {
  vl_sdl_log_set_output_function(nullptr, nullptr);
  vl_set_log_level(VL_LOG_LEVEL_INFO);
}

void log_capture::add(int category, int priority, const char* message) {
  std::lock_guard lock(mutex_);
  lines_.push_back({priority, category, message});
}

std::vector<log_line> log_capture::lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> log_capture::errors() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& line : lines_) {
    if (line.priority == VL_SDL_LOG_PRIORITY_ERROR) {
      out.push_back(line.text);
    }
  }
  return out;
}

std::vector<std::string> log_capture::texts() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& line : lines_) {
    out.push_back(line.text);
  }
  return out;
}

void log_capture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace kxmirror::testing
