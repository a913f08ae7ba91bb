// The real mirroring client with the device-playing fake adb: listings and a View Only cast.
#include <gtest/gtest.h>

#include <fstream>

#include "android/cast_launch.h"
#include "android/listings.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace mykestrix::android {
using ordered_json = nlohmann::ordered_json;
namespace {

class RealClient : public ::testing::Test {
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

TEST_F(RealClient, TheClientListsWhatTheDeviceServerPrints) {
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

TEST_F(RealClient, AMissingServerFileIsReportedAndNothingRuns) {
  fs::remove(client_dir_ / "kxmirror-server");
  auto answer = list_device(MirrorListing{resources_.path()}, Listing::Cameras, "FAKE0001");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().to_string(), "Resource not found: kxmirror-server");
}

TEST_F(RealClient, AViewOnlyCastOfTheRealClientMirrorsTheFakeDeviceUntilStopped) {
  machine_.install_shipped_tool("taskkill.exe");
  platform::set_env("SDL_VIDEODRIVER", "dummy");
  platform::set_env("SDL_AUDIODRIVER", "dummy");
  CastState state;
  CastOptions options;
  options.serial = "FAKE0001";
  options.no_control = true;
  options.no_audio = true;
  auto pid = launch_mirror_client(resources_.path(), options, state);
  platform::unset_env("SDL_VIDEODRIVER");
  platform::unset_env("SDL_AUDIODRIVER");
  ASSERT_TRUE(pid) << pid.error().to_string();
  const bool connected =
      test::wait_until([&] { return test::read_file(phone_ / "server.log").find("connected") != std::string::npos; },
                       std::chrono::seconds(20));
  EXPECT_TRUE(connected) << "device server log:\n" << test::read_file(phone_ / "server.log");
  EXPECT_EQ(get_cast_status(state).pid, *pid) << "the client refused its options or lost the device";
  auto stopped = stop_cast(state, std::nullopt);
  ASSERT_TRUE(stopped) << stopped.error().to_string();
  EXPECT_TRUE(test::wait_until([&] { return !platform::process_start_time(*pid); }, std::chrono::seconds(3)));
  (void)platform::kill_process(*pid);
}

}  // namespace
}  // namespace mykestrix::android
