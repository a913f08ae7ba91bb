// The client's processes, pipes, sockets, files and environment on Windows, against real
// children of ours (the echo child), real pipes and real loopback sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "sys/win/wide.h"
#include "sys/win/win32.h"
#include "tests/kxmirror_windows/log_record.h"
#include "util/env.h"
#include "util/file.h"
#include "util/net.h"
#include "util/process.h"

namespace kxmirror {
namespace {

using testing::clear_logged_lines;
using testing::logged_lines;

std::string echo_child() {
  std::optional<std::string> self = vl_file_get_executable_path();
  EXPECT_TRUE(self);
  return self->substr(0, self->rfind('\\')) + "\\kxmirror_argv_echo.exe";
}

// Sets the echo child's mode variables for one case and unsets them after.
class child_env {
 public:
  child_env(std::initializer_list<std::pair<const wchar_t*, std::wstring>> vars) {
    for (const auto& [name, value] : vars) {
      SetEnvironmentVariableW(name, value.c_str());
      names_.push_back(name);
    }
  }
  ~child_env() {
    for (const wchar_t* name : names_) {
      SetEnvironmentVariableW(name, nullptr);
    }
  }

 private:
  std::vector<const wchar_t*> names_;
};

// Reads the pipe to its end; a writer left open anywhere would keep this from ending, so the
// read runs on a thread and fails the case after 30 s.
std::string read_to_end(vl_pipe pipe) {
  auto reading = std::async(std::launch::async, [pipe] {
    std::string out;
    char buf[256];
    for (;;) {
      std::ptrdiff_t r = vl_pipe_read(pipe, buf, sizeof(buf));
      if (r <= 0) {
        return out;
      }
      out.append(buf, static_cast<std::size_t>(r));
    }
  });
  if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the pipe did not reach its end within 30 s";
    std::abort();  // the reader cannot be stopped; end the program rather than hang
  }
  return reading.get();
}

// The hex form the echo child writes for one argument.
std::string hex_of(const std::string& utf8) {
  std::optional<std::wstring> wide = vl_str_to_wchars(utf8.c_str());
  std::string out;
  char unit[5];
  for (wchar_t c : *wide) {
    std::snprintf(unit, sizeof(unit), "%04x", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

TEST(ProcessWindows, PipesTheChildsOutputToItsEnd) {
  std::string child = echo_child();
  const char* argv[] = {child.c_str(), "with space", "quote\"d\\", nullptr};
  vl_pid pid = VL_PROCESS_NONE;
  vl_pipe out = VL_PIPE_NONE;
  ASSERT_EQ(vl_process_execute_p(argv, &pid, VL_PROCESS_NO_STDERR, nullptr, &out, nullptr), VL_PROCESS_SUCCESS);
  std::string text = read_to_end(out);
  vl_pipe_close(out);
  EXPECT_EQ(vl_process_wait(pid, true), 0u);
  std::string expected = "crt " + hex_of("with space") + "\ncrt " + hex_of("quote\"d\\") + "\nsplit " +
                         hex_of("with space") + "\nsplit " + hex_of("quote\"d\\") + "\n";
  std::erase(text, '\r');
  EXPECT_EQ(text, expected);
}

TEST(ProcessWindows, ReportsTheExitCode) {
  std::string child = echo_child();
  child_env env{{L"KXMIRROR_ARGV_EXIT", L"7"}};
  const char* argv[] = {child.c_str(), nullptr};
  vl_pid pid = VL_PROCESS_NONE;
  ASSERT_EQ(vl_process_execute_p(argv, &pid, VL_PROCESS_NO_STDOUT | VL_PROCESS_NO_STDERR, nullptr, nullptr, nullptr),
            VL_PROCESS_SUCCESS);
  EXPECT_EQ(vl_process_wait(pid, true), 7u);
}

TEST(ProcessWindows, ATerminatedChildReportsOne) {
  std::string child = echo_child();
  child_env env{{L"KXMIRROR_ARGV_SLEEP", L"1"}};
  const char* argv[] = {child.c_str(), nullptr};
  vl_pid pid = VL_PROCESS_NONE;
  ASSERT_EQ(vl_process_execute_p(argv, &pid, VL_PROCESS_NO_STDOUT | VL_PROCESS_NO_STDERR, nullptr, nullptr, nullptr),
            VL_PROCESS_SUCCESS);
  // Without release the handle stays ours, so the terminate after a wait hits the same child.
  EXPECT_TRUE(vl_process_terminate(pid));
  EXPECT_EQ(vl_process_wait(pid, false), 1u);
  vl_process_close(pid);
}

TEST(ProcessWindows, AMissingProgramIsReportedAsSuch) {
  clear_logged_lines();
  const char* argv[] = {"kxmirror-no-such-program.exe", "devices", nullptr};
  vl_pid pid = VL_PROCESS_NONE;
  vl_pipe out = VL_PIPE_NONE;
  EXPECT_EQ(vl_process_execute_p(argv, &pid, 0, nullptr, &out, nullptr), VL_PROCESS_ERROR_MISSING_BINARY);
  EXPECT_EQ(out, VL_PIPE_NONE);
  std::vector<std::string> lines = logged_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "CreateProcessW() error 2"), lines.end());
}

TEST(ProcessWindows, AChildInheritsOnlyItsOwnPipeEnd) {
  // An inheritable handle of ours that no child was given must not reach the child. Its value
  // is made high (past a thousand others), where a young child has no handle of its own.
  HANDLE base = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(base);
  std::vector<HANDLE> filler(1000);
  for (HANDLE& h : filler) {
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), base, GetCurrentProcess(), &h, 0, FALSE, DUPLICATE_SAME_ACCESS));
  }
  HANDLE event = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), base, GetCurrentProcess(), &event, 0, TRUE, DUPLICATE_SAME_ACCESS));
  for (HANDLE h : filler) {
    CloseHandle(h);
  }
  CloseHandle(base);
  std::string child = echo_child();
  child_env env{{L"KXMIRROR_ARGV_HANDLE", std::to_wstring(reinterpret_cast<std::uintptr_t>(event))}};
  const char* argv[] = {child.c_str(), nullptr};
  vl_pid pid = VL_PROCESS_NONE;
  vl_pipe out = VL_PIPE_NONE;
  ASSERT_EQ(vl_process_execute_p(argv, &pid, VL_PROCESS_NO_STDERR, nullptr, &out, nullptr), VL_PROCESS_SUCCESS);
  std::string text = read_to_end(out);
  vl_pipe_close(out);
  vl_process_wait(pid, true);
  CloseHandle(event);
  EXPECT_EQ(text.substr(0, text.find_first_of("\r\n")), "closed");
}

TEST(ProcessWindows, TwoChildrenStartedTogetherEachSeeTheEndOfTheirPipe) {
  // Each child inherits only its own end: a pipe end leaked into the other child would keep
  // that pipe open until the other child ends (here: after 60 s).
  std::string child = echo_child();
  vl_pid sleeper = VL_PROCESS_NONE;
  vl_pipe sleeper_out = VL_PIPE_NONE;
  {
    child_env env{{L"KXMIRROR_ARGV_SLEEP", L"1"}};
    const char* argv[] = {child.c_str(), "sleeper", nullptr};
    ASSERT_EQ(vl_process_execute_p(argv, &sleeper, VL_PROCESS_NO_STDERR, nullptr, &sleeper_out, nullptr),
              VL_PROCESS_SUCCESS);
  }
  const char* argv[] = {child.c_str(), "quick", nullptr};
  vl_pid quick = VL_PROCESS_NONE;
  vl_pipe quick_out = VL_PIPE_NONE;
  ASSERT_EQ(vl_process_execute_p(argv, &quick, VL_PROCESS_NO_STDERR, nullptr, &quick_out, nullptr), VL_PROCESS_SUCCESS);
  std::string text = read_to_end(quick_out);
  EXPECT_NE(text.find(hex_of("quick")), std::string::npos);
  vl_pipe_close(quick_out);
  vl_process_wait(quick, true);
  vl_process_terminate(sleeper);
  vl_process_wait(sleeper, true);
  vl_pipe_close(sleeper_out);
}

TEST(NetWindows, SocketPairCarriesBytesAndEndsWithTheStream) {
  ASSERT_TRUE(net_init());
  vl_socket pair[2];
  ASSERT_TRUE(net_socketpair(pair));
  const char sent[] = "0123456789";
  EXPECT_EQ(net_send_all(pair[0], sent, 10), 10);
  net_close(pair[0]);
  char buf[64];
  // The peer closes after 10 bytes: a receive of 64 gives those 10, then the end.
  EXPECT_EQ(net_recv_all(pair[1], buf, sizeof(buf)), 10);
  EXPECT_EQ(std::string(buf, 10), sent);
  EXPECT_EQ(net_recv(pair[1], buf, sizeof(buf)), 0);
  net_close(pair[1]);
}

TEST(NetWindows, InterruptWakesABlockedAcceptOnce) {
  ASSERT_TRUE(net_init());
  vl_socket server = net_socket();
  ASSERT_TRUE(server);
  ASSERT_TRUE(net_listen(server, IPV4_LOCALHOST, 0, 1));
  auto accepting = std::async(std::launch::async, [server] { return net_accept(server); });
  // Give the accept time to block; the interruption must wake it either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(net_interrupt(server));
  ASSERT_EQ(accepting.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "accept did not return within 30 s of the interruption";
  EXPECT_EQ(accepting.get(), nullptr);
  // A second interruption finds it closed already.
  EXPECT_TRUE(net_interrupt(server));
  EXPECT_TRUE(net_close(server));
}

TEST(NetWindows, ParsesDottedAddresses) {
  EXPECT_EQ(net_parse_ipv4("127.0.0.1"), IPV4_LOCALHOST);
  EXPECT_EQ(net_parse_ipv4("192.168.1.20"), 0xC0A80114u);
  clear_logged_lines();
  EXPECT_EQ(net_parse_ipv4("300.1.1.1"), std::nullopt);
  std::vector<std::string> lines = logged_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Invalid IPv4 address: 300.1.1.1");
}

TEST(FileWindows, KnowsItsOwnPathAndRegularFiles) {
  std::optional<std::string> self = vl_file_get_executable_path();
  ASSERT_TRUE(self);
  EXPECT_TRUE(self->ends_with("\\kxmirror_windows_sys_tests.exe")) << *self;
  EXPECT_TRUE(vl_file_is_regular(self->c_str()));
  std::string folder = self->substr(0, self->rfind('\\'));
  EXPECT_FALSE(vl_file_is_regular(folder.c_str()));
  EXPECT_FALSE(vl_file_is_regular((folder + "\\no-such-file").c_str()));
  std::optional<std::string> local = vl_file_get_local_path("kxmirror-server");
  ASSERT_TRUE(local);
  EXPECT_EQ(*local, folder + "\\kxmirror-server");
}

TEST(EnvWindows, ReadsVariablesAsUtf8) {
  SetEnvironmentVariableW(L"KXMIRROR_TEST_VAR", L"C:\\\u00e9t\u00e9\\adb.exe");
  EXPECT_EQ(vl_get_env("KXMIRROR_TEST_VAR"), "C:\\\xc3\xa9t\xc3\xa9\\adb.exe");
  SetEnvironmentVariableW(L"KXMIRROR_TEST_VAR", L"");
  EXPECT_EQ(vl_get_env("KXMIRROR_TEST_VAR"), "");
  SetEnvironmentVariableW(L"KXMIRROR_TEST_VAR", nullptr);
  EXPECT_EQ(vl_get_env("KXMIRROR_TEST_VAR"), std::nullopt);
  // A long value goes past the first buffer.
  std::wstring long_value(5000, L'x');
  SetEnvironmentVariableW(L"KXMIRROR_TEST_VAR", long_value.c_str());
  EXPECT_EQ(vl_get_env("KXMIRROR_TEST_VAR"), std::string(5000, 'x'));
  SetEnvironmentVariableW(L"KXMIRROR_TEST_VAR", nullptr);
}

}  // namespace
}  // namespace kxmirror
