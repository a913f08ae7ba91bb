#pragma once
// Reading /proc and /sys below a root folder, so that a recorded tree stands in for the
// machine's own. Paths are written as on the machine ("/proc/stat") and resolved below the
// root. Missing or unreadable files read as nothing: sensors simply are not reported.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::sysfs {

class SysRoot {
 public:
  explicit SysRoot(std::filesystem::path root) : root_(std::move(root)) {}

  std::filesystem::path at(std::string_view machine_path) const;
  // The whole file, or nothing.
  std::optional<std::string> read(std::string_view machine_path) const;
  // The file's text without surrounding white space, or nothing when missing or empty.
  std::optional<std::string> text(std::string_view machine_path) const;
  // The file's first number (decimal, or hexadecimal with 0x), or nothing.
  std::optional<long long> number(std::string_view machine_path) const;
  // Names of the folder's entries in name order.
  std::vector<std::string> entries(std::string_view machine_path) const;
  // The real location an entry leads to (links followed), for telling which device a
  // sensor chip belongs to; empty when it cannot be resolved.
  std::filesystem::path resolved(std::string_view machine_path) const;

 private:
  std::filesystem::path root_;
};

// Reads "0-3,8,10-11" into the CPU numbers it lists.
std::vector<int> parse_cpu_list(std::string_view text);

// Splits a line at blanks and tabs.
std::vector<std::string_view> split_words(std::string_view line);

// Reads a decimal integer; nothing on any fault.
std::optional<long long> to_integer(std::string_view word);

}  // namespace mykestrix::sysfs
