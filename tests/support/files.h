#pragma once
// Small waits and reads the tests share.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace mykestrix::test {

// The whole file, byte for byte (a file that cannot be opened reads as empty).
std::string read_file(const std::filesystem::path& file);

// Asks `done` every 10 ms until it answers true or `limit` has passed; then asks it once more.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace mykestrix::test
