#pragma once
// What the fake adb does differently on each system (fake_adb_posix.cpp, fake_adb_windows.cpp).

#include <filesystem>
#include <string>
#include <vector>

namespace fake_adb {

// Standard input when it is a file or a pipe; nothing for a terminal or no input at all.
std::string read_stdin();

// Appends text to the file in one write, so that concurrent calls' lines stay whole.
void append_atomically(const std::filesystem::path& file, const std::string& text);

// The path of this program and its process id.
std::filesystem::path own_path();
unsigned long own_pid();

// The device server's program name beside this one ("fake_device_server" with the system's
// suffix).
std::string server_program_name();

// The state folder as the device server program will name it (a host program under wine
// needs the host's path).
std::string state_for_server(const std::filesystem::path& state, const std::string& server);

// Runs args (args[0] the program) as this process would run on the phone: in place of this
// process where the system can, else as a child that ends with this process; returns only on
// failure (1) or with the child's exit code. The device server writes its events to
// state/server.log.
int run_in_place(std::vector<std::string>& args, const std::filesystem::path& state);

}  // namespace fake_adb
