// Windows keeps the command line as UTF-16 text (GetCommandLineW); argv would be that text in
// the local code page, which loses every character outside it (a user folder's name in a path).
#include "platform/windows/win32.h"
#include "platform/windows/wide.h"
#include "bin/mykestrix-service/program_command_line.h"

namespace mykestrix::program {

std::string program_command_line(int, char**) { return platform::windows::from_wide(::GetCommandLineW()); }

}  // namespace mykestrix::program
