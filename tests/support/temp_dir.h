#pragma once
// A folder of its own for one test, removed with everything in it when the object goes.
#include <filesystem>
#include <string_view>

namespace mykestrix::test {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "mk-test");
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace mykestrix::test
