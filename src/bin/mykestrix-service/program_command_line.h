#pragma once
// The command line this program was started with, as UTF-8 text in the Windows form (the
// program name first), whatever the system: the helper reads its options from that text by
// its own rules. Each system has its own program_command_line_<system>.cpp.
#include <string>

namespace mykestrix::program {

// `argc` and `argv` are main's; a system that keeps the command line itself (Windows, where
// argv is in the local code page, not UTF-8) answers its own text instead.
std::string program_command_line(int argc, char** argv);

}  // namespace mykestrix::program
