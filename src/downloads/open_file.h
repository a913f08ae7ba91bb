#pragma once
// A C stream on a file named by a path, on either system (Windows names files in UTF-16).
#include <cstdio>
#include <filesystem>

namespace mykestrix::downloads {

// std::fopen's modes and failures (nullptr with errno set).
std::FILE* open_file(const std::filesystem::path& file, const char* mode);

}  // namespace mykestrix::downloads
