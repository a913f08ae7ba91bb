#pragma once
// Client logging. Every line is "<PRIORITY>: <text>" on standard output (verbose,
// debug, info) or standard error (warn, error, critical). Messages go through the
// window library's logging so that its own diagnostics share the same output.

#include <cstdarg>

namespace kxmirror {

// Client log level as chosen with -V.
enum vl_log_level {
  VL_LOG_LEVEL_VERBOSE = 0,
  VL_LOG_LEVEL_DEBUG = 1,
  VL_LOG_LEVEL_INFO = 2,
  VL_LOG_LEVEL_WARN = 3,
  VL_LOG_LEVEL_ERROR = 4,
};

// Log categories: the client's own messages and FFmpeg's forwarded ones.
inline constexpr int VL_LOG_CATEGORY_APP = 0;
inline constexpr int VL_LOG_CATEGORY_FFMPEG = 19;

void vl_set_log_level(vl_log_level level);
vl_log_level vl_get_log_level();

void vl_log(vl_log_level level, const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));
void vl_logv(vl_log_level level, const char* fmt, va_list ap) __attribute__((format(gnu_printf, 2, 0)));

// Routes the window library's log output and FFmpeg's messages through the client's
// output function.
void vl_log_configure();

// Logs "<prefix>: [<code>] <system text>" for an OS error code. Returns false and logs
// nothing when the system has no text for the code.
bool vl_log_system_error(const char* prefix, int code);

}  // namespace kxmirror

#define LOGV(...) ::kxmirror::vl_log(::kxmirror::VL_LOG_LEVEL_VERBOSE, __VA_ARGS__)
#define LOGD(...) ::kxmirror::vl_log(::kxmirror::VL_LOG_LEVEL_DEBUG, __VA_ARGS__)
#define LOGI(...) ::kxmirror::vl_log(::kxmirror::VL_LOG_LEVEL_INFO, __VA_ARGS__)
#define LOGW(...) ::kxmirror::vl_log(::kxmirror::VL_LOG_LEVEL_WARN, __VA_ARGS__)
#define LOGE(...) ::kxmirror::vl_log(::kxmirror::VL_LOG_LEVEL_ERROR, __VA_ARGS__)
// Out-of-memory convention: "OOM: <source path>:<line> <function>()".
#define LOG_OOM() ::kxmirror::vl_log_oom(__FILE__, __LINE__, __func__)

namespace kxmirror {
void vl_log_oom(const char* file, int line, const char* func);
}
