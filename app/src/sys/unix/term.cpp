#include "util/term.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace kxmirror {

bool vl_term_get_size(unsigned* rows, unsigned* cols) {
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == -1) {
    return false;
  }
  if (rows) {
    *rows = ws.ws_row;
  }
  if (cols) {
    *cols = ws.ws_col;
  }
  return true;
}

bool vl_term_is_own_console() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && getsid(0) == getpid(); }

bool vl_term_stderr_is_tty() { return isatty(STDERR_FILENO); }

}  // namespace kxmirror
