// ShellExecuteExW for "runas" and "open" (the process handle kept, so that the caller learns
// the started program's id), and the token's elevation.
#include "platform/windows/win32.h"

#include <string>

#include "platform/elevation.h"
#include "platform/sys_error.h"
#include "platform/windows/elevation_windows.h"
#include "platform/windows/process_launch.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {

using windows::Handle;
using windows::to_wide;

namespace windows {

std::int32_t shell_execute_result(std::uint32_t error, std::intptr_t inst_app) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
      return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANCELLED:  // the user declined the elevation prompt
      return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return SE_ERR_OOM;
    case ERROR_BAD_FORMAT:
      return ERROR_BAD_FORMAT;
    case ERROR_SHARING_VIOLATION:
      return SE_ERR_SHARE;
    case ERROR_NO_ASSOCIATION:
      return SE_ERR_NOASSOC;
    case ERROR_DDE_FAIL:
      return SE_ERR_DDEFAIL;
    case ERROR_DLL_NOT_FOUND:
      return SE_ERR_DLLNOTFOUND;
    default:
      break;
  }
  // What the shell itself left as the result, when it is one; else no program was found for
  // what was asked.
  if (inst_app >= 0 && inst_app <= 32) return static_cast<std::int32_t>(inst_app);
  return SE_ERR_NOASSOC;
}

}  // namespace windows

namespace {

// ShellExecuteExW may hand the request to shell extensions, which need COM on the calling
// thread. A thread that already has another apartment keeps it.
class ComForShell {
 public:
  ComForShell() {
    const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    initialised_ = SUCCEEDED(result);
  }
  ComForShell(const ComForShell&) = delete;
  ComForShell& operator=(const ComForShell&) = delete;
  ~ComForShell() {
    if (initialised_) ::CoUninitialize();
  }

 private:
  bool initialised_ = false;
};

const wchar_t* or_null(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

std::expected<std::uint32_t, ShellExecuteError> shell_execute(const ShellExecuteRequest& request) {
  // An empty file would open the working folder in the file browser: there is nothing to start.
  if (request.file.empty()) {
    return std::unexpected(ShellExecuteError{SE_ERR_FNF, system_message(ERROR_FILE_NOT_FOUND)});
  }
  const std::wstring verb = to_wide(request.verb);
  const std::wstring file = to_wide(request.file);
  const std::wstring parameters = to_wide(request.parameters);
  const std::wstring directory = to_wide(request.directory);

  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // The handle stays open for its id; no message box on failure (the caller reports it); the
  // launch is finished when the call returns, as the calling thread has no message loop.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.hwnd = nullptr;
  info.lpVerb = or_null(verb);
  info.lpFile = file.c_str();
  info.lpParameters = or_null(parameters);
  info.lpDirectory = or_null(directory);
  info.nShow = request.show_hidden ? SW_HIDE : SW_SHOWNORMAL;

  ComForShell com;
  if (!::ShellExecuteExW(&info)) {
    const DWORD error = ::GetLastError();
    return std::unexpected(ShellExecuteError{
        windows::shell_execute_result(error, reinterpret_cast<std::intptr_t>(info.hInstApp)), system_message(error)});
  }
  // A document or URL handed to a program that was already running starts no process.
  if (!info.hProcess) return 0u;
  Handle process(info.hProcess);
  return static_cast<std::uint32_t>(::GetProcessId(process.get()));
}

bool process_is_elevated() {
  HANDLE token_handle = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token_handle)) return false;
  Handle token(token_handle);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size)) return false;
  return elevation.TokenIsElevated != 0;
}

}  // namespace mykestrix::platform
