#include "tests/platform_windows/shell_peer.h"

#include "platform/windows/win32.h"
#include "tests/platform_windows/child.h"

namespace mykestrix::test {

std::filesystem::path shell_peer() { return program_folder() / "mk_platform_windows_shell_peer.exe"; }

ReadyEvent::ReadyEvent() {
  const std::string name = unique_name("MyKestrixShellPeerReady");
  name_.assign(name.begin(), name.end());
  event_ = ::CreateEventW(nullptr, TRUE, FALSE, name_.c_str());
}

ReadyEvent::~ReadyEvent() {
  if (event_) ::CloseHandle(event_);
}

bool ReadyEvent::wait(std::chrono::seconds limit) const {
  return event_ && ::WaitForSingleObject(event_, static_cast<DWORD>(limit.count() * 1000)) == WAIT_OBJECT_0;
}

bool ended_within(std::uint32_t pid, std::chrono::seconds limit) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return true;
  const bool ended = ::WaitForSingleObject(process, static_cast<DWORD>(limit.count() * 1000)) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

}  // namespace mykestrix::test
