#include "tests/storage/storage_fixture.h"

#include <fstream>

#include "platform/environment.h"
#include "platform/file_tree.h"
#include "platform/paths.h"

namespace mykestrix::test {

StorageTest::StorageTest() {
  for (const char* name : {"USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP"}) platform::unset_env(name);
}

StorageTest::~StorageTest() { platform::set_file_tree_failure_hook({}); }

std::filesystem::path StorageTest::native(const std::string& windows_path) const {
  return platform::to_native(windows_path);
}

void StorageTest::make_file(const std::filesystem::path& file, std::size_t size) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(size, 'x');
}

}  // namespace mykestrix::test
