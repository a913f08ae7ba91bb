#pragma once
// The program behind the system's entry (sys/<os>/entry.cpp), which hands it UTF-8 arguments.

namespace kxmirror {

// Prints the banner, parses the command line, runs the session; returns the exit code 0, 1 or 2.
int main_vistrel(int argc, char* argv[]);

}  // namespace kxmirror
