#pragma once
// The layout of the source tree, read from its files: which module folder a file belongs
// to, what each quoted include reaches, and the rules the layout keeps (platform/ never
// reaches src/; no circle between module folders; portable headers name no POSIX header or
// type).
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

// A portable header's line that names the POSIX system: an include of a POSIX header
// (<unistd.h>, <sys/...>, ...) or a POSIX type (pid_t, ssize_t, ...). Portable headers are
// platform/*.h and kxmirror's headers outside app/src/sys/.
struct SystemLine {
  std::string file;
  int line = 0;
  std::string text;
  bool operator==(const SystemLine&) const = default;
};
std::vector<SystemLine> portable_headers_naming_the_system(const std::filesystem::path& root);

}  // namespace mykestrix::test::layout
