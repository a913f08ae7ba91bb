// The file pusher running the real adb client against the fake adb.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "adb/adb.h"
#include "file_pusher.h"
#include "support/log_capture.h"
#include "test_support.h"

namespace kxmirror {
namespace {

using kxtest::fake_phone;

// Polls until the predicate holds, within the bound.
template <typename Pred>
bool eventually(Pred pred, int timeout_ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool has_line(testing::log_capture& capture, const std::string& line) {
  for (const auto& t : capture.texts()) {
    if (t == line) {
      return true;
    }
  }
  return false;
}

class FilePusher : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vl_adb_init());
    for (const char* name : {"a.jpg", "b.txt", "c.pdf", "game.APK", "app.apk"}) {
      std::ofstream(phone.state() / name) << name;
    }
  }
  void TearDown() override {
    vl_file_pusher_stop(&fp);
    vl_file_pusher_join(&fp);
    vl_file_pusher_destroy(&fp);
    vl_adb_destroy();
  }
  char* file(const char* name) { return strdup((phone.state() / name).c_str()); }
  bool request(vl_file_pusher_action action, const char* name) {
    char* f = file(name);
    if (vl_file_pusher_request(&fp, action, f)) {
      return true;
    }
    std::free(f);
    return false;
  }
  std::vector<std::vector<std::string>> calls_of(const std::string& cmd) {
    std::vector<std::vector<std::string>> out;
    for (const auto& call : phone.calls()) {
      if (call.size() > 2 && call[2] == cmd) {
        out.push_back(call);
      }
    }
    return out;
  }

  fake_phone phone;
  vl_file_pusher fp;
  testing::log_capture capture{VL_LOG_LEVEL_INFO};
};

TEST_F(FilePusher, DropsAreServedInOrderToTheDefaultFolder) {
  ASSERT_TRUE(vl_file_pusher_init(&fp, "FAKE0001", nullptr));
  ASSERT_TRUE(request(VL_FILE_PUSHER_ACTION_PUSH_FILE, "a.jpg"));
  ASSERT_TRUE(request(VL_FILE_PUSHER_ACTION_PUSH_FILE, "b.txt"));
  ASSERT_TRUE(request(VL_FILE_PUSHER_ACTION_PUSH_FILE, "c.pdf"));
  std::string last = (phone.state() / "c.pdf").string() + " successfully pushed to /sdcard/Download/";
  ASSERT_TRUE(eventually([&] { return has_line(capture, last); })) << kxtest::join(capture.texts(), "\n");
  auto pushes = calls_of("push");
  ASSERT_EQ(pushes.size(), 3u);
  const char* order[] = {"a.jpg", "b.txt", "c.pdf"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pushes[i], (std::vector<std::string>{"-s", "FAKE0001", "push", (phone.state() / order[i]).string(),
                                                   "/sdcard/Download/"}))
        << order[i];
  }
  EXPECT_EQ(phone.read("device/sdcard/Download/b.txt"), "b.txt");
}

TEST_F(FilePusher, InstallsAnApkAndPushesToTheChosenTarget) {
  ASSERT_TRUE(vl_file_pusher_init(&fp, "FAKE0001", "/sdcard/Games/"));
  ASSERT_TRUE(request(VL_FILE_PUSHER_ACTION_INSTALL_APK, "app.apk"));
  ASSERT_TRUE(request(VL_FILE_PUSHER_ACTION_PUSH_FILE, "game.APK"));
  std::string apk = (phone.state() / "app.apk").string();
  std::string pushed = (phone.state() / "game.APK").string() + " successfully pushed to /sdcard/Games/";
  ASSERT_TRUE(eventually([&] { return has_line(capture, pushed); })) << kxtest::join(capture.texts(), "\n");
  EXPECT_TRUE(has_line(capture, apk + " successfully installed"));
  EXPECT_EQ(phone.read("installed"), apk + "\n");
}

TEST_F(FilePusher, StopDuringASlowInstallReturnsAndSkipsTheRest) {
  phone.scenario("slow install");
  ASSERT_TRUE(vl_file_pusher_init(&fp, "FAKE0001", nullptr));
  ASSERT_TRUE(request(VL_FILE_PUSHER_ACTION_INSTALL_APK, "app.apk"));
  ASSERT_TRUE(request(VL_FILE_PUSHER_ACTION_PUSH_FILE, "a.jpg"));
  ASSERT_TRUE(eventually([&] { return !calls_of("install").empty(); }));
  auto begin = std::chrono::steady_clock::now();
  vl_file_pusher_stop(&fp);
  vl_file_pusher_join(&fp);
  auto took = std::chrono::steady_clock::now() - begin;
  // The fake answers after 20 s; an interrupted install ends long before.
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_TRUE(has_line(capture, "Failed to install " + (phone.state() / "app.apk").string()));
  EXPECT_TRUE(calls_of("push").empty());
}

TEST_F(FilePusher, WithoutADropNoThreadStarts) {
  ASSERT_TRUE(vl_file_pusher_init(&fp, "FAKE0001", nullptr));
  EXPECT_FALSE(fp.started);
  vl_file_pusher_stop(&fp);
  vl_file_pusher_join(&fp);
  EXPECT_FALSE(fp.started);
}

}  // namespace
}  // namespace kxmirror
