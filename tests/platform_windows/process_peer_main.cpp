// The child program of the process cases:
//   args CODE ARG...   writes each ARG as "[ARG]" on a line of stdout (UTF-8, as its argv
//                      read it), "to stderr" on stderr, and exits with CODE (0x... allowed);
//   cat                copies stdin to stdout;
//   env NAME           writes the variable's value, or "<unset>";
//   cwd                writes its working folder;
//   sleep              sleeps 60 s, then exits 0;
//   handle VALUE       writes "open" when VALUE (decimal) is a handle of this process, else "closed";
//   list-self          finds itself in the process list and writes "<parent id> <parent name>";
//   tree PIDFILE       starts "sleep" as its own child, writes that child's id to PIDFILE,
//                      then sleeps 60 s.
#include "platform/windows/win32.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "platform/windows/wide.h"

namespace {

using mykestrix::platform::windows::from_wide;

void write_to(DWORD which, const std::string& text) {
  DWORD wrote = 0;
  ::WriteFile(::GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

int sleep_a_minute() {
  ::Sleep(60000);
  return 0;
}

int start_tree(const wchar_t* pid_file) {
  wchar_t self[MAX_PATH];
  if (!::GetModuleFileNameW(nullptr, self, MAX_PATH)) return 1;
  std::wstring command = L"\"" + std::wstring(self) + L"\" sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 1;
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  HANDLE file = ::CreateFileW(pid_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const std::string pid = std::to_string(info.dwProcessId);
  DWORD wrote = 0;
  ::WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &wrote, nullptr);
  ::CloseHandle(file);
  return sleep_a_minute();
}

int list_self() {
  using namespace mykestrix::platform;
  auto list = list_processes();
  if (!list) return 1;
  const auto self = std::ranges::find(*list, current_process_id(), &ProcessEntry::pid);
  if (self == list->end()) return 1;
  const auto parent = std::ranges::find(*list, self->parent_pid, &ProcessEntry::pid);
  write_to(STD_OUTPUT_HANDLE, std::to_string(self->parent_pid) + " " + (parent == list->end() ? "<not listed>" : parent->name));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"args" && argc >= 3) {
    for (int i = 3; i < argc; ++i) write_to(STD_OUTPUT_HANDLE, "[" + from_wide(argv[i]) + "]\n");
    write_to(STD_ERROR_HANDLE, "to stderr\n");
    return static_cast<int>(std::wcstoul(argv[2], nullptr, 0));
  }
  if (mode == L"cat") {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      write_to(STD_OUTPUT_HANDLE, std::string(buffer, got));
    }
    return 0;
  }
  if (mode == L"env" && argc == 3) {
    const wchar_t* value = _wgetenv(argv[2]);
    write_to(STD_OUTPUT_HANDLE, value ? from_wide(value) : "<unset>");
    return 0;
  }
  if (mode == L"cwd") {
    wchar_t folder[MAX_PATH];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, folder);
    write_to(STD_OUTPUT_HANDLE, from_wide(std::wstring_view(folder, length)));
    return 0;
  }
  if (mode == L"handle" && argc == 3) {
    DWORD flags = 0;
    const auto value = static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 10));
    write_to(STD_OUTPUT_HANDLE, ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? "open" : "closed");
    return 0;
  }
  if (mode == L"list-self") return list_self();
  if (mode == L"sleep") return sleep_a_minute();
  if (mode == L"tree" && argc == 3) return start_tree(argv[2]);
  write_to(STD_ERROR_HANDLE, "process peer: usage: args CODE ARG... | cat | env NAME | cwd | handle VALUE | list-self | sleep | tree PIDFILE\n");
  return 2;
}
