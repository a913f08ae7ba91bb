#pragma once
// The terminal the program writes to.

namespace kxmirror {

// Rows and columns of the terminal of standard output; false when it is not a terminal.
bool vl_term_get_size(unsigned* rows, unsigned* cols);

// True when standard input and output are terminals and this process leads the terminal's
// session, i.e. the terminal was opened for this program alone.
bool vl_term_is_own_console();

// True when standard error is a terminal.
bool vl_term_stderr_is_tty();

}  // namespace kxmirror
