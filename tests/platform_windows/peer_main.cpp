// The second process of the named-mutex cases:
//   probe NAME                 exits 183 (ERROR_ALREADY_EXISTS) when another owner holds NAME,
//                              0 when this process could take it, 1 on a failure;
//   hold NAME READY RELEASE    takes NAME, sets the event READY, and keeps NAME until the
//                              event RELEASE is set (60 s at most), then exits 0.
#include "platform/windows/win32.h"

#include <cstdio>
#include <string>

#include "platform/named_mutex.h"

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
  std::fprintf(stderr, "peer: usage: probe NAME | hold NAME READY RELEASE\n");
  return 2;
}
