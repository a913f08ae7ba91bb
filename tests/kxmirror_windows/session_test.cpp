// Whole sessions of the real kxmirror.exe under Windows: it runs the Windows fake adb.exe,
// which pushes, keeps the tunnels and starts the fake device server. The device server plays
// the phone and runs on the host (wine starts host programs too): its encoders have no Windows
// build here. The window and the sound are on SDL's dummy drivers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kxmirror_windows/win_run.h"
#include "tests/support/temp_dir.h"

namespace kxmirror {
namespace {

using testing::read_text;
using testing::test_folder;
using testing::win_run;
using testing::win_run_result;

namespace fs = std::filesystem;

fs::path build_folder() { return test_folder().parent_path().parent_path(); }

// The recordings that the host-side check reads with ffprobe (next to this program), one per
// container, as "session_recording.<extension>".
struct recording_case {
  const char* extension;
  const char* muxer;
};
constexpr recording_case RECORDINGS[] = {{"mp4", "mp4"}, {"mkv", "matroska"}};

struct session_run {
  win_run_result result;
  std::string log;  // standard output and error, without "\r"
  std::string server_log;
};

// One phone: the fake adb's state folder and the server file the client pushes.
session_run run_session(const std::string& server_mode, const std::vector<std::string>& args) {
  mykestrix::test::TempDir dir("kxmirror-session");
  const fs::path state = dir.path() / "phone";
  fs::create_directories(state);
  std::ofstream(state / "scenario") << "server " << KXMIRROR_HOST_FAKE_DEVICE_SERVER_LINK << "\nserver_mode "
                                    << server_mode << "\n";
  const fs::path server_file = dir.path() / "kxmirror-server";
  std::ofstream(server_file) << "fake device server jar\n";

  std::vector<std::string> argv{(build_folder() / "app" / "kxmirror.exe").string(), "-V", "debug"};
  argv.insert(argv.end(), args.begin(), args.end());
  session_run run;
  // Bounded: a session that does not end is terminated after 60 s and fails the case.
  run.result = win_run(argv,
                       {
                           {"ADB", (build_folder() / "tests" / "fakes" / "adb" / "fake_adb.exe").string()},
                           {"FAKE_ADB_STATE", state.string()},
                           {"KXMIRROR_SERVER_PATH", server_file.string()},
                           {"SDL_VIDEODRIVER", "dummy"},
                           {"SDL_AUDIODRIVER", "dummy"},
                       },
                       dir.path(), 60000);
  EXPECT_TRUE(run.result.started);
  EXPECT_FALSE(run.result.timed_out) << "the session did not end within 60 s";
  run.log = run.result.out + run.result.err;
  std::erase(run.log, '\r');
  run.server_log = read_text(state / "server.log");
  return run;
}

void expect_in_order(const std::string& text, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    std::size_t found = text.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing, or out of order: \"" << line << "\" in\n" << text;
    if (found != std::string::npos) {
      at = found + line.size();
    }
  }
}

class SessionWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(KXMIRROR_HOST_FAKE_DEVICE_SERVER)) {
      GTEST_SKIP() << "the host's fake device server is not built (" << KXMIRROR_HOST_FAKE_DEVICE_SERVER
                   << "): build the ci preset's fake_device_server first";
    }
  }
};

TEST_F(SessionWindows, TimeLimitEndsWithZeroAfterFramesWereShown) {
  session_run run = run_session("normal", {"--time-limit=3"});
  EXPECT_EQ(run.result.exit_code, 0u) << run.log;
  // The texture is made for the first decoded frame.
  expect_in_order(
      run.log, {"DEBUG: Server connected", "INFO: Renderer: ", "INFO: Texture: 320x240", "INFO: Time limit reached"});
  EXPECT_NE(run.server_log.find("connected"), std::string::npos) << run.server_log;
}

TEST_F(SessionWindows, AClosedVideoSocketEndsWithTwo) {
  session_run run = run_session("close-video", {"--time-limit=20"});
  EXPECT_EQ(run.result.exit_code, 2u) << run.log;
  expect_in_order(run.log, {"INFO: Texture: 320x240", "WARN: Device disconnected"});
}

TEST_F(SessionWindows, RecordingsAreWritten) {
  // Read back by the host's ffprobe in the test that follows this one (kxmirror_windows_recording_probe).
  for (const recording_case& c : RECORDINGS) {
    SCOPED_TRACE(c.extension);
    const fs::path recording = fs::current_path() / (std::string("session_recording.") + c.extension);
    fs::remove(recording);
    session_run run = run_session("normal", {"--time-limit=3", "--record=" + recording.string()});
    EXPECT_EQ(run.result.exit_code, 0u) << run.log;
    expect_in_order(run.log, {"INFO: Recording started to " + std::string(c.muxer) + " file: " + recording.string(),
                              "INFO: Recording complete to " + std::string(c.muxer) + " file: " + recording.string()});
    EXPECT_GT(fs::exists(recording) ? fs::file_size(recording) : 0, 1000u);
  }
}

}  // namespace
}  // namespace kxmirror
