#pragma once
// A machine profile whose user folders are answered from the profile (the process's own
// USERPROFILE, APPDATA, LOCALAPPDATA and TEMP are set aside), with helpers to lay out trees.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_machine.h"

namespace mykestrix::test {

class StorageTest : public ::testing::Test {
 protected:
  StorageTest();
  ~StorageTest() override;

  // The native folder of the profile's Windows path text (e.g. "C:\Users\tester").
  std::filesystem::path native(const std::string& windows_path) const;
  // A file of `size` bytes at a native path, its folders made.
  static void make_file(const std::filesystem::path& file, std::size_t size);

  const std::string profile_dir = "C:\\Users\\tester";
  TestMachine machine;
};

}  // namespace mykestrix::test
