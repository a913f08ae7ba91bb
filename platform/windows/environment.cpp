// The process environment through the W calls: Windows itself compares names without regard
// to case and defines the variables every program may count on.
#include "platform/windows/win32.h"

#include <string>

#include "platform/environment.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {

using windows::from_wide;
using windows::to_wide;

std::optional<std::string> get_env(std::string_view name) {
  if (name.empty()) return std::nullopt;
  const std::wstring wide_name = to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Zero is both "absent" and "set to the empty text"; only the error code tells them apart.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return from_wide(value);
    }
    value.resize(length);  // too small: the answer is the size needed, NUL included
  }
}

void set_env(std::string_view name, std::string_view value) {
  if (name.empty()) return;
  ::SetEnvironmentVariableW(to_wide(name).c_str(), to_wide(value).c_str());
}

void unset_env(std::string_view name) {
  if (name.empty()) return;
  ::SetEnvironmentVariableW(to_wide(name).c_str(), nullptr);
}

std::string expand_env_strings(std::string_view text) {
  if (text.empty()) return {};
  const std::wstring source = to_wide(text);
  std::wstring out(source.size() + 256, L'\0');
  for (;;) {
    const DWORD length = ::ExpandEnvironmentStringsW(source.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (length == 0) return std::string(text);  // the call failed: nothing expanded
    if (length <= out.size()) {
      out.resize(length - 1);  // the count includes the terminating NUL
      return from_wide(out);
    }
    out.resize(length);
  }
}

}  // namespace mykestrix::platform
