#pragma once
// A folder of its own for one test, removed with everything in it when the object goes.
#include <filesystem>
#include <string>
#include <string_view>

namespace mykestrix::test {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "mk-test");
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` in the folder as text, for calls that take paths as text.
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace mykestrix::test
