#include "util/term.h"

#include <cstdio>
#include <io.h>

#include "sys/win/win32.h"

namespace kxmirror {

bool vl_term_get_size(unsigned* rows, unsigned* cols) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    return false;
  }
  if (rows) {
    *rows = static_cast<unsigned>(info.srWindow.Bottom - info.srWindow.Top + 1);
  }
  if (cols) {
    *cols = static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
  }
  return true;
}

bool vl_term_is_own_console() {
  // A console opened for this program alone lists one process: a program started from a
  // command prompt shares the prompt's, and one started without a console has none.
  if (!GetConsoleWindow() || !_isatty(_fileno(stdin)) || !_isatty(_fileno(stdout))) {
    return false;
  }
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

bool vl_term_stderr_is_tty() { return _isatty(_fileno(stderr)); }

}  // namespace kxmirror
