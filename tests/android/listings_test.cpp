// Device listings through the real mirroring client, which runs the device-playing fake adb.
#include <gtest/gtest.h>

#include <fstream>

#include "android/listings.h"
#include "platform/environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace mykestrix::android {
using ordered_json = nlohmann::ordered_json;
namespace {

class Listings : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::unset_env("ADB");
    fs::create_directories(client_dir_);
    fs::copy_file(MK_KXMIRROR, client_dir_ / "kxmirror.exe");
    fs::copy_file(MK_FAKE_ADB, client_dir_ / "adb.exe");
    std::ofstream(client_dir_ / "kxmirror-server") << "server";
    fs::create_directories(phone_);
    platform::set_env("FAKE_ADB_STATE", phone_.string());
    // The fake adb runs the fake device server from beside its own file.
    std::ofstream(phone_ / "scenario")
        << "server "
        << (fs::path(MK_FAKE_ADB).parent_path().parent_path() / "device_server" / "fake_device_server").string()
        << "\n";
  }
  void TearDown() override { platform::unset_env("FAKE_ADB_STATE"); }

  test::TestMachine machine_;
  test::TempDir resources_{"mk-android-list"};
  test::TempDir phone_dir_{"mk-android-phone"};
  fs::path client_dir_ = resources_.path() / "tools" / "kxmirror";
  fs::path phone_ = phone_dir_.path();
};

TEST_F(Listings, TheClientListsWhatTheDeviceServerPrints) {
  for (Listing listing : {Listing::Displays, Listing::Encoders, Listing::Apps}) {
    auto answer = list_device(MirrorListing{resources_.path()}, listing, "FAKE0001");
    ASSERT_TRUE(answer) << answer.error().to_string();
    SCOPED_TRACE(answer->dump());
    if (listing == Listing::Displays) {
      ASSERT_TRUE(answer->is_array());
      bool has_display = false;
      for (const auto& entry : *answer) has_display |= entry["id"].get<std::string>().starts_with("--display-id=");
      EXPECT_TRUE(has_display);
    } else if (listing == Listing::Encoders) {
      EXPECT_NE((*answer)["encoders"].get<std::string>().find("--video-codec="), std::string::npos);
    } else {
      EXPECT_FALSE(answer->empty());
    }
  }
}

TEST_F(Listings, AMissingServerFileIsReportedAndNothingRuns) {
  fs::remove(client_dir_ / "kxmirror-server");
  auto answer = list_device(MirrorListing{resources_.path()}, Listing::Cameras, "FAKE0001");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().to_string(), "Resource not found: kxmirror-server");
}

}  // namespace
}  // namespace mykestrix::android
