#pragma once
// The command line: the option scanner, the conversions and the checks that turn the
// arguments into a checked option record.

#include "options.h"

namespace kxmirror {

enum vl_pause_on_exit {
  VL_PAUSE_ON_EXIT_UNSET,
  VL_PAUSE_ON_EXIT_TRUE,
  VL_PAUSE_ON_EXIT_FALSE,
  VL_PAUSE_ON_EXIT_IF_ERROR,
};

struct vistrel_cli_args {
  vl_options opts = vistrel_options_default;
  bool help = false;
  bool version = false;
  vl_pause_on_exit pause_on_exit = VL_PAUSE_ON_EXIT_UNSET;
};

// Fills args from argv (argv[0] is the program name). True when the command line is
// valid; the pause-on-exit mode is resolved (never unset) in both cases.
bool vistrel_parse_args(vistrel_cli_args* args, int argc, char* argv[]);

// Writes the usage text to standard output.
void vistrel_print_usage(const char* arg0);

// The default pause-on-exit mode: if-error when the program runs alone in a terminal of
// its own (so the terminal would close at exit), else false.
vl_pause_on_exit vl_pause_on_exit_default();

}  // namespace kxmirror
