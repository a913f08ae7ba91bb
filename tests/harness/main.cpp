// mykestrix-invoke [--wait-events MS] [--timeout MS] [--window-build-delay LABEL=MS]
//   [--window-build-failure LABEL=TEXT] COMMAND ARGS-JSON [[+]COMMAND ARGS-JSON ...]
// Runs the application core headless on the machine profile of MYKESTRIX_MACHINE and
// invokes each command from window "main". Standard output: {"ok": V} or {"err": V} per
// command, in order, and {"event": NAME, "payload": V} per event; logs go to the log file
// and standard error. Exit: 0 all succeeded, 1 one failed, 2 bad arguments, 3 time-out.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/program_arguments.h"
#include "tests/harness/harness.h"

int main(int argc, char** argv) {
  auto args = mykestrix::platform::program_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  auto request = mykestrix::harness::parse_arguments(std::move(args));
  if (!request) {
    std::fprintf(stderr,
                 "mykestrix-invoke: %s\nusage: mykestrix-invoke [--wait-events MS] [--timeout MS] "
                 "[--window-build-delay LABEL=MS] [--window-build-failure LABEL=TEXT] "
                 "COMMAND ARGS-JSON [[+]COMMAND ARGS-JSON ...]\n",
                 request.error().c_str());
    return mykestrix::harness::EXIT_BAD_ARGUMENTS;
  }
  return mykestrix::harness::run(*request, stdout);
}
