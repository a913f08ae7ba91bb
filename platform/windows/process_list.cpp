// The running processes through a Toolhelp snapshot, and single processes by id.
#include "platform/windows/win32.h"

#include <tlhelp32.h>

#include "platform/process.h"
#include "platform/windows/process_launch.h"
#include "platform/windows/sys_error_windows.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {

using windows::from_wide;
using windows::Handle;

namespace {

// An open process that has not ended yet; empty for ended or unknown ids.
Handle open_running(std::uint32_t pid) {
  Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  if (process && ::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) process.reset();
  return process;
}

}  // namespace

namespace windows {

std::string image_path(HANDLE process) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD length = static_cast<DWORD>(buffer.size());
    if (::QueryFullProcessImageNameW(process, 0, buffer.data(), &length)) {
      buffer.resize(length);
      return from_wide(buffer);
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    buffer.resize(buffer.size() * 4);
  }
  return {};
}

}  // namespace windows

std::expected<std::vector<ProcessEntry>, SysError> list_processes() {
  Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return std::unexpected(windows::last_error("CreateToolhelp32Snapshot"));
  std::vector<ProcessEntry> entries;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    ProcessEntry out;
    out.pid = entry.th32ProcessID;
    out.parent_pid = entry.th32ParentProcessID;
    out.name = from_wide(entry.szExeFile);
    // One that cannot be opened (another user's, or one that ended since the snapshot) keeps
    // its name from the snapshot without a path or start time.
    if (Handle process = open_running(out.pid)) {
      out.exe_path = windows::image_path(process.get());
      out.start_time = windows::creation_time(process.get());
    }
    entries.push_back(std::move(out));
  }
  return entries;
}

bool process_exists(std::uint32_t pid) {
  if (open_running(pid)) return true;
  // A process this one may not open still runs; no such process answers ERROR_INVALID_PARAMETER.
  Handle probe(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  return !probe && ::GetLastError() == ERROR_ACCESS_DENIED;
}

std::optional<std::uint64_t> process_start_time(std::uint32_t pid) {
  Handle process = open_running(pid);
  if (!process) return std::nullopt;
  return windows::creation_time(process.get());
}

std::expected<void, SysError> kill_process(std::uint32_t pid) {
  Handle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
  if (!process) return std::unexpected(windows::last_error());
  // An ended process stays open while anyone holds a handle to it; it is no process to end.
  if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  if (!::TerminateProcess(process.get(), 1)) return std::unexpected(windows::last_error());
  return {};
}

}  // namespace mykestrix::platform
