// System error texts from FormatMessageW. HRESULTs (0x8007xxxx and the others the system
// knows) have texts there too, so the same call serves both forms.
#include "platform/windows/win32.h"

#include <string>

#include "platform/sys_error.h"
#include "platform/windows/sys_error_windows.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {

std::string system_message(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length > 0 && buffer) text.assign(buffer, length);
  if (buffer) ::LocalFree(buffer);
  // The system's texts end in a line break (and sometimes a space before it).
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return "Unknown error " + std::to_string(code) + ".";
  return windows::from_wide(text);
}

namespace windows {

SysError error_from(std::uint32_t code, std::string_view context) {
  std::string message = system_message(code);
  if (!context.empty()) message = std::string(context) + ": " + message;
  return SysError{code, std::move(message)};
}

SysError last_error() { return error_from(::GetLastError()); }

SysError last_error(std::string_view context) { return error_from(::GetLastError(), context); }

}  // namespace windows
}  // namespace mykestrix::platform
