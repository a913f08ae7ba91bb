#include "platform/windows/win32.h"

#include <tlhelp32.h>

#include "platform/windows/wide.h"
#include "tests/fakes/tool/tool_system.h"

namespace mykestrix::fake_tool {

using platform::windows::from_wide;
using platform::windows::to_wide;

std::optional<std::string> env_value(const std::string& name) {
  const std::wstring wide_name = to_wide(name);
  ::SetLastError(ERROR_SUCCESS);
  const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(length < size ? length : 0);
  return from_wide(value);
}

std::filesystem::path path_from_text(const std::string& text) { return std::filesystem::path(to_wide(text)); }

std::string path_text(const std::filesystem::path& path) { return from_wide(path.native()); }

std::string read_stdin() {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE || ::GetFileType(in) == FILE_TYPE_CHAR) return {};
  std::string text;
  char buffer[65536];
  DWORD n = 0;
  while (::ReadFile(in, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  return text;
}

void write_stream(Stream stream, std::string_view bytes) {
  const HANDLE out = ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD piece = bytes.size() > 65536 ? 65536 : static_cast<DWORD>(bytes.size());
    if (!::WriteFile(out, bytes.data(), piece, &n, nullptr) || n == 0) return;
    bytes.remove_prefix(n);
  }
}

FolderLock::FolderLock(const std::filesystem::path& file)
    : handle_(reinterpret_cast<std::intptr_t>(::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))) {
  const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  if (handle == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole{};
  ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
}

FolderLock::~FolderLock() {
  const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);  // closing releases the lock
}

std::uint32_t process_id() { return ::GetCurrentProcessId(); }

std::uint32_t parent_process_id() {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  std::uint32_t parent = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  const DWORD self = ::GetCurrentProcessId();
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  ::CloseHandle(snapshot);
  return parent;
}

// Windows does not pass the flags on. CREATE_NO_WINDOW leaves a mark: a console of the
// child's own that has no window (wine, which shows no windows, gives a new console the same).
std::optional<std::string> creation_flags() {
  DWORD processes[4];
  const bool has_console = ::GetConsoleProcessList(processes, 4) > 0;
  if (has_console && ::GetConsoleWindow() == nullptr) return std::string("0x08000000");
  return std::nullopt;
}

}  // namespace mykestrix::fake_tool
