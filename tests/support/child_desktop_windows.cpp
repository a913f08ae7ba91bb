#include "tests/support/child_desktop.h"

#include <mutex>

#include "platform/windows/win32.h"

namespace mykestrix::test {

void have_desktop_without_our_handles() {
  static std::once_flag once;
  std::call_once(once, [] {
    const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE saved[3];
    for (int i = 0; i < 3; ++i) {
      saved[i] = ::GetStdHandle(kinds[i]);
      ::SetStdHandle(kinds[i], nullptr);
    }
    // Asking for the desktop window starts the desktop and waits until it is up.
    (void)::GetDesktopWindow();
    for (int i = 0; i < 3; ++i) ::SetStdHandle(kinds[i], saved[i]);
  });
}

}  // namespace mykestrix::test
