// Volume space from GetDiskFreeSpaceExW.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/volume.h"

namespace mykestrix::platform {
namespace {

TEST(WindowsVolume, SystemDriveHasSpace) {
  const std::string drive = known_folder(KnownFolder::Windows).substr(0, 3);  // "C:\"
  auto space = disk_free_space(drive);
  ASSERT_TRUE(space) << space.error().display();
  EXPECT_GT(space->total, 0u);
  EXPECT_LE(space->available_to_caller, space->total);
}

TEST(WindowsVolume, AbsentDrivesAndBadTextFail) {
  for (const std::string root : {"", "R:\\", "R:\\no\\such\\folder\\"}) {
    SCOPED_TRACE(root);
    auto space = disk_free_space(root);
    ASSERT_FALSE(space);
    EXPECT_NE(space.error().code, 0u);
    EXPECT_FALSE(space.error().message.empty());
  }
}

}  // namespace
}  // namespace mykestrix::platform
