#include "util/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "util/sdl.h"

namespace kxmirror {

// Indexed by the window library's priority (verbose 2 to critical 7).
const char* const vl_sdl_log_priority_names[] = {
    nullptr, nullptr, "VERBOSE", "DEBUG", "INFO", "WARN", "ERROR", "CRITICAL",
};

namespace {

vl_sdl_log_priority log_level_to_priority(vl_log_level level) {
  if (level > VL_LOG_LEVEL_ERROR) {
    return VL_SDL_LOG_PRIORITY_ERROR;
  }
  return static_cast<vl_sdl_log_priority>(static_cast<int>(level) + 2);
}

vl_log_level priority_to_log_level(vl_sdl_log_priority priority) {
  if (priority < VL_SDL_LOG_PRIORITY_VERBOSE || priority > VL_SDL_LOG_PRIORITY_ERROR) {
    return VL_LOG_LEVEL_INFO;
  }
  return static_cast<vl_log_level>(static_cast<int>(priority) - 2);
}

}  // namespace

void vl_set_log_level(vl_log_level level) {
  vl_sdl_log_priority priority = log_level_to_priority(level);
  vl_sdl_log_set_priority(VL_LOG_CATEGORY_APP, priority);
  vl_sdl_log_set_priority(VL_LOG_CATEGORY_FFMPEG, priority);
}

vl_log_level vl_get_log_level() { return priority_to_log_level(vl_sdl_log_get_priority(VL_LOG_CATEGORY_APP)); }

void vl_logv(vl_log_level level, const char* fmt, va_list ap) {
  vl_sdl_log_message_v(VL_LOG_CATEGORY_APP, log_level_to_priority(level), fmt, ap);
}

void vl_log(vl_log_level level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vl_logv(level, fmt, ap);
  va_end(ap);
}

void vl_log_oom(const char* file, int line, const char* func) {
  // Sources are named relative to the build folder, as "../app/src/...".
  const char* rel = std::strstr(file, "app/src/");
  if (rel) {
    LOGE("OOM: ../%s:%d %s()", rel, line, func);
  } else {
    LOGE("OOM: %s:%d %s()", file, line, func);
  }
}

namespace {

void vl_sdl_log_print(void* /*userdata*/, int /*category*/, vl_sdl_log_priority priority, const char* message) {
  if (priority < VL_SDL_LOG_PRIORITY_VERBOSE || priority > VL_SDL_LOG_PRIORITY_CRITICAL) {
    return;
  }
  FILE* out = priority >= VL_SDL_LOG_PRIORITY_WARN ? stderr : stdout;
  std::fprintf(out, "%s: %s\n", vl_sdl_log_priority_names[priority], message);
}

bool av_level_to_priority(int level, vl_sdl_log_priority* priority) {
  switch (level) {
    case AV_LOG_PANIC:
    case AV_LOG_FATAL:
      *priority = VL_SDL_LOG_PRIORITY_CRITICAL;
      return true;
    case AV_LOG_ERROR:
      *priority = VL_SDL_LOG_PRIORITY_ERROR;
      return true;
    case AV_LOG_WARNING:
      *priority = VL_SDL_LOG_PRIORITY_WARN;
      return true;
    case AV_LOG_INFO:
      *priority = VL_SDL_LOG_PRIORITY_INFO;
      return true;
    default:
      return false;  // verbose, debug and trace are never forwarded
  }
}

void vl_av_log_callback(void* /*avcl*/, int level, const char* fmt, va_list vl) {
  vl_sdl_log_priority priority;
  if (!av_level_to_priority(level, &priority)) {
    return;
  }
  std::string prefixed;
  try {
    prefixed = std::string("[FFmpeg] ") + fmt;
  } catch (const std::bad_alloc&) {
    LOG_OOM();
    return;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  vl_sdl_log_message_v(VL_LOG_CATEGORY_FFMPEG, priority, prefixed.c_str(), vl);
#pragma GCC diagnostic pop
}

}  // namespace

void vl_log_configure() {
  vl_sdl_log_set_output_function(vl_sdl_log_print, nullptr);
  av_log_set_callback(vl_av_log_callback);
}

}  // namespace kxmirror
