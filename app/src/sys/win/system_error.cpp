#include "sys/win/win32.h"
#include "util/log.h"

namespace kxmirror {

bool vl_log_system_error(const char* prefix, int code) {
  // Winsock and system codes share the system's message table; the text is in the user's
  // language, without the line break the table ends it with.
  char text[512];
  DWORD n =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code),
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof(text), nullptr);
  if (n == 0) {
    return false;
  }
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) {
    text[--n] = '\0';
  }
  LOGE("%s: [%d] %s", prefix, code, text);
  return true;
}

}  // namespace kxmirror
