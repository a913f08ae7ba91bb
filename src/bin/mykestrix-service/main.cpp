// mykestrix-service: the privileged helper. The platform has split the Windows command line
// into argv; joined again it is the command line the helper reads by its own rules.
#include <string>
#include <vector>

#include "platform/process.h"
#include "privileged/server/service_main.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  return mykestrix::privileged::service_main(mykestrix::platform::join_windows_command_line(args));
}
