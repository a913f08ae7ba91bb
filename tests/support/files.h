#pragma once
// Small waits and reads the tests share.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace mykestrix::test {

// The whole file, byte for byte (a file that cannot be opened reads as empty).
std::string read_file(const std::filesystem::path& file);

// A file of `bytes` bytes, its folders made first.
void make_file(const std::filesystem::path& file, std::size_t bytes);

// A path's UTF-8 text, as the commands take paths (on Windows a path's string() is in the
// ANSI code page, which cannot hold every name).
std::string utf8_text(const std::filesystem::path& path);

// Asks `done` every 10 ms until it answers true or `limit` has passed; then asks it once more.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace mykestrix::test
