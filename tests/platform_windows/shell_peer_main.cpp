// The child program of the shell-execute and process-information cases:
//   report FILE ARG...  writes to FILE, one item a line (UTF-8): its process id, how it was
//                       asked to show its window ("hide", "show <n>" or "default"), its working
//                       folder, then each ARG; the file appears whole (written aside, then
//                       renamed) and the program exits 0;
//   wait EVENT ARG...   sets the named event once running, then sleeps 60 s;
//   spin EVENT          sets the named event, then keeps one CPU busy for 60 s.
#include "platform/windows/win32.h"

#include <string>

#include "platform/windows/wide.h"

namespace {

using mykestrix::platform::windows::from_wide;

std::string show_state() {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  ::GetStartupInfoW(&startup);
  if (!(startup.dwFlags & STARTF_USESHOWWINDOW)) return "default";
  if (startup.wShowWindow == SW_HIDE) return "hide";
  return "show " + std::to_string(startup.wShowWindow);
}

int report(const std::wstring& file, int argc, wchar_t** argv) {
  wchar_t folder[MAX_PATH];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, folder);
  std::string text = std::to_string(::GetCurrentProcessId()) + "\n" + show_state() + "\n" +
                     from_wide(std::wstring_view(folder, length)) + "\n";
  for (int i = 3; i < argc; ++i) text += from_wide(argv[i]) + "\n";
  const std::wstring aside = file + L".part";
  HANDLE out = ::CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 1;
  DWORD wrote = 0;
  const BOOL written = ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
  ::CloseHandle(out);
  if (!written || wrote != text.size()) return 1;
  return ::MoveFileExW(aside.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

bool signal(const wchar_t* name) {
  HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
  if (!event) return false;
  ::SetEvent(event);
  ::CloseHandle(event);
  return true;
}

int spin() {
  const ULONGLONG until = ::GetTickCount64() + 60000;
  volatile unsigned long long sink = 0;
  while (::GetTickCount64() < until) sink = sink + 1;
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"report" && argc >= 3) return report(argv[2], argc, argv);
  if (mode == L"wait" && argc >= 3) {
    if (!signal(argv[2])) return 1;
    ::Sleep(60000);
    return 0;
  }
  if (mode == L"spin" && argc == 3) return signal(argv[2]) ? spin() : 1;
  DWORD wrote = 0;
  const std::string usage = "shell peer: usage: report FILE ARG... | wait EVENT ARG... | spin EVENT\n";
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), usage.data(), static_cast<DWORD>(usage.size()), &wrote, nullptr);
  return 2;
}
