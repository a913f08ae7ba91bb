#pragma once
// The include graph of the source tree, read from the quoted #include lines: which folder
// a file belongs to, what each include reaches, and the two rules the layout keeps
// (platform/ never reaches src/; no circle between module folders).
#include <filesystem>
#include <string>
#include <vector>

namespace mykestrix::test::layout {

// One quoted include that breaks a rule: the including file (relative to the root) and the
// include as written.
struct IncludeLine {
  std::string file;
  std::string include;
  bool operator==(const IncludeLine&) const = default;
};

// The module folder of a file relative to the root: the nearest folder above it, under src/
// or platform/, that has a CMakeLists.txt of its own (platform/linux/ belongs to platform/,
// whose library it builds). Empty for anything else (tests, kxmirror, the front end).
std::string module_of(const std::filesystem::path& root, const std::filesystem::path& relative);

// Includes in files under platform/ (outside test folders) that reach a file under src/.
std::vector<IncludeLine> platform_includes_of_src(const std::filesystem::path& root);

// Each circle between module folders once, as the folders in order with the first repeated
// at the end ("src/a -> src/b -> src/a"), with one include line per step.
struct Circle {
  std::vector<std::string> folders;
  std::vector<IncludeLine> steps;
};
std::vector<Circle> module_circles(const std::filesystem::path& root);

std::string describe(const Circle& circle);

}  // namespace mykestrix::test::layout
