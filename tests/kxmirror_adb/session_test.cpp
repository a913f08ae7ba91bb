// Whole sessions of the real kxmirror against the fake adb and the fake device server, with
// the window on the dummy video driver: how each way of ending gives its exit code.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/child.h"
#include "test_support.h"

namespace {

using kxtest::fake_phone;
namespace kt = kxmirror::testing;

constexpr int SESSION_WAIT_MS = 20000;

// A process's command line, empty when it is gone. Read with read(2): a process that ends
// between the open and the read fails the read with ESRCH, which the stream library throws as
// an exception instead of reporting end of file.
std::string read_cmdline(const std::filesystem::path& file) {
  std::string text;
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return text;
  }
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

// The processes (other than this one) whose command line mentions the phone's state folder:
// the fakes started for it.
std::vector<int> fakes_of(const fake_phone& phone) {
  std::vector<int> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::string cmdline = read_cmdline(entry.path() / "cmdline");
    if (cmdline.find(phone.state().string()) != std::string::npos) {
      pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

struct session_run {
  int exit_code = -1;
  std::string output;
};

// Runs kxmirror with the arguments; with interrupt_after_ms, sends SIGINT that long after the
// start. The child is killed if it is still running after the bound.
session_run run_session(const fake_phone& phone, const std::vector<std::string>& args, int interrupt_after_ms = -1) {
  std::vector<std::string> argv = {KXMIRROR_BIN, "-V", "debug"};
  argv.insert(argv.end(), args.begin(), args.end());
  kt::running_child child = kt::start_child(argv, {
                                                      std::string("ADB=") + FAKE_ADB_PATH,
                                                      "FAKE_ADB_STATE=" + phone.state().string(),
                                                      "KXMIRROR_SERVER_PATH=" + phone.server_file().string(),
                                                      "SDL_VIDEODRIVER=dummy",
                                                      "SDL_AUDIODRIVER=dummy",
                                                  });
  session_run run;
  if (child.pid <= 0) {
    ADD_FAILURE() << "could not start kxmirror";
    return run;
  }
  if (interrupt_after_ms >= 0) {
    run.output = kt::read_until(child.out_fd, "\x01never", interrupt_after_ms);
    kill(child.pid, SIGINT);
  }
  run.output += kt::read_until(child.out_fd, "\x01never", SESSION_WAIT_MS);
  if (!kt::wait_child(child.pid, 5000, &run.exit_code)) {
    ADD_FAILURE() << "kxmirror did not end within the bound:\n" << run.output;
    kill(child.pid, SIGKILL);
    kt::wait_child(child.pid, 5000, &run.exit_code);
  }
  close(child.in_fd);
  close(child.out_fd);
  return run;
}

struct session_case {
  const char* name;
  const char* server_mode;
  std::vector<std::string> scenario;
  std::vector<std::string> args;
  int exit_code;
  std::vector<std::string> lines;  // in this order in the output
  friend void PrintTo(const session_case& c, std::ostream* out) { *out << c.name; }
};

class Session : public ::testing::TestWithParam<session_case> {};

TEST_P(Session, EndsWithItsExitCode) {
  const session_case& c = GetParam();
  fake_phone phone;
  phone.scenario(std::string("server_mode ") + c.server_mode);
  for (const std::string& line : c.scenario) {
    phone.scenario(line);
  }
  session_run run = run_session(phone, c.args);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
  std::size_t at = 0;
  for (const std::string& line : c.lines) {
    std::size_t found = run.output.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing, or out of order: \"" << line << "\" in\n" << run.output;
    if (found != std::string::npos) {
      at = found + line.size();
    }
  }
  EXPECT_TRUE(fakes_of(phone).empty()) << "a fake was left running";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Session,
    ::testing::Values(
        session_case{"ListingEndsWithZero", "normal", {}, {"--list-displays"}, 0, {"--display-id=0    (1080x2400)"}},
        session_case{"ListingWhoseServerCannotStartEndsWithOne",
                     "normal",
                     {"fail push"},
                     {"--list-displays"},
                     1,
                     {"ERROR: \"adb push\" returned with value 1"}},
        session_case{"TimeLimitEndsWithZero",
                     "normal",
                     {},
                     {"--time-limit=3"},
                     0,
                     {"DEBUG: Server connected", "INFO: Texture: 320x240", "INFO: Time limit reached"}},
        session_case{"DeviceThatStopsSendingEndsWithTwoAfterTheIcon",
                     "close-video",
                     {},
                     {"--time-limit=15"},
                     2,
                     {"WARN: Device disconnected", "DEBUG: Closing after device disconnection"}},
        session_case{"BrokenVideoStreamEndsWithOne",
                     "broken=zero-length",
                     {},
                     {"--time-limit=15"},
                     1,
                     {"ERROR: Invalid packet length: 0", "ERROR: Demuxer error"}},
        session_case{"OversizedPacketIsRefusedAndEndsWithOne",
                     "broken=huge-length",
                     {},
                     {"--time-limit=15"},
                     1,
                     {"ERROR: Demuxer 'video': packet too large (4294967280 bytes)", "ERROR: Demuxer error"}},
        session_case{"H265StreamIsShown",
                     "size=1080x2400,fps=30",
                     {},
                     {"--time-limit=3", "--video-codec=h265", "--no-audio"},
                     0,
                     {"INFO: Texture: 1080x2400", "INFO: Time limit reached"}},
        session_case{"DeviceClosingTheControlSocketEndsWithTwo",
                     "close-control",
                     {},
                     {"--time-limit=15"},
                     2,
                     {"DEBUG: Receiver stopped", "WARN: Device disconnected"}},
        session_case{"UnknownDeviceMessageEndsWithControllerError",
                     "device-msg=type3",
                     {},
                     {"--time-limit=15"},
                     1,
                     {"WARN: Unknown device message type: 3", "ERROR: Controller error"}},
        session_case{"DeviceClipboardWrittenByteByByteIsCopied",
                     "device-msg=clipboard",
                     {},
                     {"--time-limit=3"},
                     0,
                     {"INFO: Device clipboard copied", "INFO: Time limit reached"}},
        session_case{"TwoDeviceMessagesInOneWriteAreBothHandled",
                     "device-msg=two",
                     {},
                     {"--time-limit=3"},
                     0,
                     {"ERROR: Received unexpected ack", "INFO: Device clipboard copied", "INFO: Time limit reached"}},
        session_case{"HidOutputWithoutAHidKeyboardIsReported",
                     "device-msg=uhid-output",
                     {},
                     {"--time-limit=3"},
                     0,
                     {"ERROR: Received unexpected HID output message", "INFO: Time limit reached"}}),
    [](const ::testing::TestParamInfo<session_case>& p) { return std::string(p.param.name); });

// The session's own control messages, as the device decodes them.
TEST(Session, ScreenOffAndAppStartReachTheDevice) {
  fake_phone phone;
  phone.scenario("server_mode normal");
  session_run run = run_session(phone, {"--time-limit=2", "--turn-screen-off", "--start-app=org.example.app"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::ifstream expected_file(std::string(KXMIRROR_EXPECTED_DIR) + "/screen_off_start_app.txt");
  std::string expected((std::istreambuf_iterator<char>(expected_file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  std::ifstream decoded_file(phone.state() / "control_decoded.log");
  std::string decoded((std::istreambuf_iterator<char>(decoded_file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(decoded, expected) << run.output;
}

TEST(Session, CtrlCWhileConnectingEndsWithZeroAndLeavesNoFake) {
  fake_phone phone;
  phone.scenario("hang devices");
  session_run run = run_session(phone, {"--time-limit=15"}, 800);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("DEBUG: User requested to quit"), std::string::npos) << run.output;
  EXPECT_TRUE(fakes_of(phone).empty()) << "a fake was left running";
}

}  // namespace
