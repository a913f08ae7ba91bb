#pragma once
// How a program that callers name is found (resolve_program, find_windows_tool and
// system_tool_path of process.h): one set of rules for both systems in program_lookup.cpp,
// which asks each system's process file for the few facts declared here.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace mykestrix::platform::program_lookup_detail {

// The error with what it is about added to its text: "<message> (<subject>)".
SysError with_subject(SysError err, std::string_view subject);

// Defined by each system's process file:

// The system folder (System32), as Windows path text.
std::string system_folder();

// Whether the system would start the file as a program.
bool is_program_file(const std::filesystem::path& path);

// What separates the folders of PATH.
extern const char PATH_LIST_SEPARATOR;

// The file named `file` in the PATH folder `folder`, as a path of this machine.
std::filesystem::path path_folder_file(std::string_view folder, std::string_view file);

// A path as error texts write it.
std::string path_text(const std::filesystem::path& path);

}  // namespace mykestrix::platform::program_lookup_detail
