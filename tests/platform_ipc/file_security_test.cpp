// Who may write a file or folder, read from real entries in a temp folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "child.h"
#include "platform/file_security.h"

namespace mykestrix::platform {
namespace {

TEST(FileSecurityTest, ModeBitsAndOwnerDecide) {
  testing::TempDir dir;
  const std::string file = dir.path() + "/library.so";
  std::ofstream(file) << "x";
  struct Case {
    const std::string* path;
    mode_t mode;
    bool writable;
  };
  const std::string folder = dir.path();
  const Case cases[] = {
      {&file, 0644, false},   {&file, 0755, false},   {&file, 0664, true},   {&file, 0646, true},
      {&folder, 0700, false}, {&folder, 0755, false}, {&folder, 0777, true}, {&folder, 01777, true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(c.path->c_str(), c.mode), 0);
    auto writable = writable_by_other_users(*c.path);
    ASSERT_TRUE(writable) << writable.error().display();
    EXPECT_EQ(*writable, c.writable) << *c.path << " mode " << std::oct << c.mode;
  }
  ::chmod(folder.c_str(), 0700);
  auto missing = writable_by_other_users(dir.path() + "/absent.so");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ERROR_FILE_NOT_FOUND);
}

TEST(FileSecurityTest, AnotherOwnerCanAlwaysWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  testing::TempDir dir;
  const std::string file = dir.path() + "/library.so";
  std::ofstream(file) << "x";
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  EXPECT_EQ(writable_by_other_users(file).value(), true);
  ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
  EXPECT_EQ(writable_by_other_users(file).value(), false);
}

}  // namespace
}  // namespace mykestrix::platform
