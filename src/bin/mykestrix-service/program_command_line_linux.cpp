// Here argv is the command line: joined again by the Windows quoting rules.
#include <vector>

#include "platform/process.h"
#include "bin/mykestrix-service/program_command_line.h"

namespace mykestrix::program {

std::string program_command_line(int argc, char** argv) {
  return platform::join_windows_command_line(std::vector<std::string>(argv, argv + argc));
}

}  // namespace mykestrix::program
