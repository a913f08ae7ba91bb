// The second process of the named-mutex and pipe cases:
//   probe NAME                 exits 183 (ERROR_ALREADY_EXISTS) when another owner holds NAME,
//                              0 when this process could take it, 1 on a failure;
//   hold NAME READY RELEASE    takes NAME, sets the event READY, and keeps NAME until the
//                              event RELEASE is set (60 s at most), then exits 0;
//   pipe-ping PIPE             opens PIPE, writes "ping <pid>\n", and exits 0 when the answer
//                              line is "pong\n" (3 for another answer, the pipe error otherwise);
//   pipe-hold PIPE             opens PIPE, writes "held\n" and keeps it open until the server hangs up
//                              (60 s at most without a byte).
#include "platform/windows/win32.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/named_mutex.h"
#include "platform/pipe.h"

namespace {

std::string narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);  // the tests' names are ASCII
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using mykestrix::platform::create_named_mutex;
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"probe" && argc == 3) {
    auto mutex = create_named_mutex(narrow(argv[2]));
    if (!mutex) {
      std::fprintf(stderr, "peer: %s\n", mutex.error().display().c_str());
      return 1;
    }
    return mutex->already_existed() ? 183 : 0;
  }
  if (mode == L"hold" && argc == 5) {
    auto mutex = create_named_mutex(narrow(argv[2]));
    if (!mutex || mutex->already_existed()) return 1;
    HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE release = ::OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
    if (!ready || !release) return 1;
    ::SetEvent(ready);
    return ::WaitForSingleObject(release, 60000) == WAIT_OBJECT_0 ? 0 : 1;
  }
  if ((mode == L"pipe-ping" || mode == L"pipe-hold") && argc == 3) {
    using namespace mykestrix::platform;
    auto pipe = pipe_open(narrow(argv[2]), PipeClientOptions{.open_timeout = std::chrono::milliseconds(30000),
                                                             .read_timeout = std::chrono::milliseconds(60000)});
    if (!pipe) {
      std::fprintf(stderr, "peer: %s\n", pipe.error().display().c_str());
      return static_cast<int>(pipe.error().code);
    }
    if (mode == L"pipe-hold") {
      if (!pipe->write_all("held\n")) return 1;
      // Whatever the server writes is read and dropped: only its hang-up, or a read's bound
      // passing, ends the hold (ending on the first byte would look like a hang-up to a
      // server that writes while it watches).
      char byte = 0;
      while (pipe->read(&byte, 1)) {
      }
      return 0;
    }
    if (auto sent = pipe->write_all("ping " + std::to_string(::GetCurrentProcessId()) + "\n"); !sent)
      return static_cast<int>(sent.error().code);
    auto answer = pipe->read_line(64);
    if (!answer) return static_cast<int>(answer.error().code);
    return *answer == "pong\n" ? 0 : 3;
  }
  std::fprintf(stderr, "peer: usage: probe NAME | hold NAME READY RELEASE | pipe-ping PIPE | pipe-hold PIPE\n");
  return 2;
}
