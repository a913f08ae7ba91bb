#pragma once
// The arguments a program was started with, as UTF-8 text, its own name first.
#include <string>
#include <vector>

namespace mykestrix::platform {

// `argc` and `argv` are main's. On Windows main's argv is in the ANSI code page, which cannot
// hold every character, so the arguments are read from the wide command line instead.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace mykestrix::platform
