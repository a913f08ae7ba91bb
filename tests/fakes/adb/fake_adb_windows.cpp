#include "fake_adb_system.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>

#include "sys/win/command_line.h"
#include "sys/win/wide.h"
#include "sys/win/win32.h"

namespace fake_adb {

namespace {

// wine runs programs of the host system too (the fake device server plays the phone, which
// is not Windows); a host path is reached through wine's drive for the root folder.
std::string windows_path(const std::string& path) {
  if (path.empty() || path[0] != '/') {
    return path;
  }
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') {
      c = '\\';
    }
  }
  return out;
}

}  // namespace

std::string state_for_server(const std::filesystem::path& state, const std::string& server) {
  if (server.empty() || server[0] != '/') {
    return state.string();
  }
  // wine's own conversion of a Windows path to the host's.
  using to_unix_fn = char* (*)(const wchar_t*);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto to_unix =
      kernel ? reinterpret_cast<to_unix_fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
             : nullptr;
  char* host = to_unix ? to_unix(std::filesystem::absolute(state).wstring().c_str()) : nullptr;
  if (!host) {
    return state.string();
  }
  std::string out = host;
  HeapFree(GetProcessHeap(), 0, host);
  return out;
}

std::string read_stdin() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!in || in == INVALID_HANDLE_VALUE || GetConsoleMode(in, &mode)) {
    return {};
  }
  std::string data;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(in, buf, sizeof(buf), &got, nullptr) && got > 0) {
    data.append(buf, got);
  }
  return data;
}

void append_atomically(const std::filesystem::path& file, const std::string& text) {
  HANDLE h = CreateFileW(file.wstring().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    DWORD wrote = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    CloseHandle(h);
  }
}

std::filesystem::path own_path() {
  std::wstring buf(32768, L'\0');
  DWORD len = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(len);
  return buf;
}

unsigned long own_pid() { return GetCurrentProcessId(); }

std::string server_program_name() { return "fake_device_server.exe"; }

namespace {

// A host program started by wine: no process handle, and its standard streams stay the host's.
// The device server's last event line, "exit N", is its end and its code.
int run_host_program(std::wstring& line, const std::filesystem::path& state) {
  const std::filesystem::path log = state / "server.log";
  std::error_code ec;
  std::uintmax_t start = std::filesystem::exists(log, ec) ? std::filesystem::file_size(log, ec) : 0;
  // wine's host programs keep the host's standard streams whatever is asked here; the null
  // device stands in for ours, which wine may fail to hand over (it then reports a missing file).
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof(sa);
  sa.bInheritHandle = TRUE;
  HANDLE null_in =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  HANDLE null_out =
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_in;
  si.hStdOutput = null_out;
  si.hStdError = null_out;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  DWORD error = GetLastError();
  CloseHandle(null_in);
  CloseHandle(null_out);
  if (!ok) {
    std::wcerr << L"fake adb: cannot run the host program: error " << error << L": " << line << L"\n";
    return 1;
  }
  // Bounded, so that no fake outlives a broken test by long.
  for (int waited_ms = 0; waited_ms < 120000; waited_ms += 20) {
    std::ifstream in(log, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(start));
    std::string entry;
    while (std::getline(in, entry)) {
      if (entry.starts_with("exit ")) {
        return std::atoi(entry.c_str() + 5);
      }
    }
    Sleep(20);
  }
  std::cerr << "fake adb: the host program did not end within 120 s\n";
  return 1;
}

}  // namespace

int run_in_place(std::vector<std::string>& args, const std::filesystem::path& state) {
  // No exec here: the server runs as a child in a job that dies with this process (killing
  // adb kills the server, as on the phone), and its output comes through this process.
  bool host = !args[0].empty() && args[0][0] == '/';
  args[0] = windows_path(args[0]);
  std::vector<const char*> argv;
  for (const std::string& a : args) {
    argv.push_back(a.c_str());
  }
  argv.push_back(nullptr);
  std::optional<std::wstring> line = kxmirror::vl_command_serialize_windows(argv.data());
  if (!line) {
    std::cerr << "fake adb: bad argument for " << args[0] << "\n";
    return 1;
  }
  if (host) {
    return run_host_program(*line, state);
  }

  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job) {
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
  }
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // The standard handles are this process's own, inherited.
  if (!CreateProcessW(nullptr, line->data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi)) {
    std::cerr << "fake adb: cannot run " << args[0] << ": error " << GetLastError() << "\n";
    return 1;
  }
  if (job) {
    AssignProcessToJobObject(job, pi.hProcess);
  }
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace fake_adb
