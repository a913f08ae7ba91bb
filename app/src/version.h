#pragma once
// The program's version and the versions of its libraries.

namespace kxmirror {

inline constexpr const char* VL_VERSION = "4.0";
inline constexpr const char* VL_WEBSITE = "https://www.mykestrix.com/kxmirror";

// Writes the dependency versions (built against / loaded at run time) to standard output.
void vistrel_print_version();

}  // namespace kxmirror
