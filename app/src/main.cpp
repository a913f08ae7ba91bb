// The program after its entry (sys/<os>/entry.cpp): the banner, the command line, the run, the
// exit code.

#include "main.h"

#include <cstdio>

#include "cli.h"
#include "events.h"
#include "util/log.h"
#include "util/net.h"
#include "version.h"
#include "usb/vistrel_otg.h"
#include "vistrel.h"

namespace kxmirror {

namespace {

int run(const vistrel_cli_args& args) {
  if (!net_init()) {
    return 1;
  }
  vl_log_configure();
  if (!vl_main_thread_init()) {
    net_cleanup();
    return 1;
  }
  int ret = args.opts.otg ? vistrel_otg(&args.opts) : vistrel(&args.opts);
  vl_main_thread_destroy();
  net_cleanup();
  return ret;
}

}  // namespace

int main_vistrel(int argc, char* argv[]) {
  // Log lines must appear at once, even when the output is a pipe.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);

  std::printf("kxmirror %s <%s>\n", VL_VERSION, VL_WEBSITE);

  vistrel_cli_args args;
  int ret;
  if (!vistrel_parse_args(&args, argc, argv)) {
    ret = 1;
  } else {
    vl_set_log_level(static_cast<vl_log_level>(args.opts.log_level));
    if (args.help) {
      vistrel_print_usage(argv[0]);
      ret = 0;
    } else if (args.version) {
      vistrel_print_version();
      ret = 0;
    } else {
      ret = run(args);
    }
  }

  if (args.pause_on_exit == VL_PAUSE_ON_EXIT_TRUE || (args.pause_on_exit == VL_PAUSE_ON_EXIT_IF_ERROR && ret != 0)) {
    std::printf("Press Enter to continue...\n");
    std::getchar();
  }
  return ret;
}

}  // namespace kxmirror
