#pragma once
// The SHA-256 digest of a file, read in blocks, for the pages that check what they install.
#include <expected>
#include <string>

#include "error/path_check_error.h"

namespace mykestrix::drivers {

// 64 lower-case hexadecimal digits. "File not found: {path}" when the path cannot be looked
// at, "Failed to open file: {error}" (also for anything but a plain file: a folder, a FIFO, a
// device), "Read error: {error}".
std::expected<std::string, PathCheckError> hash_file_sha256(const std::string& path);

}  // namespace mykestrix::drivers
