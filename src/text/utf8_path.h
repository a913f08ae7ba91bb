#pragma once
// Paths and the program's UTF-8 text. A std::filesystem::path made from a std::string reads it
// in the system's narrow encoding (the local code page on Windows, not UTF-8), and string()
// writes that encoding back, failing for names it cannot spell; these read and write UTF-8 on
// every system.
#include <filesystem>
#include <string>
#include <string_view>

namespace mykestrix::text {

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace mykestrix::text
