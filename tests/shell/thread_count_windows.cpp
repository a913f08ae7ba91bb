#include "tests/shell/thread_count.h"

#include "platform/windows/win32.h"

#include <tlhelp32.h>

namespace mykestrix::test {

// The system's thread snapshot holds every thread of every process: this one's are counted.
std::optional<std::size_t> thread_count() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  const DWORD self = ::GetCurrentProcessId();
  std::size_t count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  ::CloseHandle(snapshot);
  return count;
}

}  // namespace mykestrix::test
