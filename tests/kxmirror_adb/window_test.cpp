// The real kxmirror mirroring the fake device into an X window (run under xvfb-run): a
// screenshot of the screen decodes to the frame numbers of the fake's pattern, and they grow.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "frame_number.h"
#include "support/child.h"
#include "test_support.h"

namespace {

using kxtest::fake_phone;
namespace kt = kxmirror::testing;
namespace fs = std::filesystem;

constexpr int WINDOW_W = 640;
constexpr int WINDOW_H = 480;

struct image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Reads a binary PPM (P6, 8 bits).
bool read_ppm(const fs::path& path, image* img) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> img->width >> img->height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || img->width <= 0 || img->height <= 0) {
    return false;
  }
  img->rgb.resize(static_cast<std::size_t>(img->width * img->height * 3));
  in.read(reinterpret_cast<char*>(img->rgb.data()), static_cast<std::streamsize>(img->rgb.size()));
  return static_cast<bool>(in);
}

// Takes a screenshot of the window's area into png (kept) and reads its frame number.
int screenshot_number(const fs::path& png, const fs::path& ppm) {
  std::string cmd = "import -window root -crop " + std::to_string(WINDOW_W) + "x" + std::to_string(WINDOW_H) +
                    "+0+0 +repage '" + png.string() + "' && convert '" + png.string() + "' '" + ppm.string() + "'";
  if (std::system(cmd.c_str()) != 0) {
    return -2;
  }
  image img;
  if (!read_ppm(ppm, &img)) {
    return -3;
  }
  std::uint16_t n = 0;
  bool ok = fake_stream::read_frame_number(
      img.width, img.height,
      [&](int x, int y) {
        std::size_t at = static_cast<std::size_t>((y * img.width + x) * 3);
        return (img.rgb[at] + img.rgb[at + 1] + img.rgb[at + 2]) / 3;
      },
      &n);
  return ok ? n : -1;
}

TEST(Window, MirrorsTheFakeDeviceWithIncreasingFrameNumbers) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  fake_phone phone;
  phone.scenario("server_mode size=640x480,fps=30");
  fs::create_directories(TEST_ARTIFACTS_DIR);
  fs::path first_png = fs::path(TEST_ARTIFACTS_DIR) / "kxmirror_window_1.png";
  fs::path second_png = fs::path(TEST_ARTIFACTS_DIR) / "kxmirror_window_2.png";
  fs::path ppm = phone.state() / "shot.ppm";

  kt::running_child child = kt::start_child(
      {KXMIRROR_BIN, "--time-limit=20", "--no-audio", "--window-borderless", "--window-x=0", "--window-y=0",
       "--window-width=" + std::to_string(WINDOW_W), "--window-height=" + std::to_string(WINDOW_H)},
      {std::string("ADB=") + FAKE_ADB_PATH, "FAKE_ADB_STATE=" + phone.state().string(),
       "KXMIRROR_SERVER_PATH=" + phone.server_file().string(), "SDL_AUDIODRIVER=dummy"});
  ASSERT_GT(child.pid, 0);
  std::string out = kt::read_until(child.out_fd, "INFO: Texture: 640x480", 15000);
  ASSERT_NE(out.find("INFO: Texture: 640x480"), std::string::npos) << out;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int first = screenshot_number(first_png, ppm);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  int second = screenshot_number(second_png, ppm);

  kill(child.pid, SIGINT);
  out += kt::read_until(child.out_fd, "\x01never", 10000);
  int code = -1;
  if (!kt::wait_child(child.pid, 5000, &code)) {
    kill(child.pid, SIGKILL);
    kt::wait_child(child.pid, 5000, &code);
  }
  close(child.in_fd);
  close(child.out_fd);

  EXPECT_GE(first, 0) << "the first screenshot shows no frame number (see " << first_png << ")";
  EXPECT_GT(second, first) << "the picture did not advance (see " << second_png << ")";
  EXPECT_EQ(code, 0) << out;
}

}  // namespace
