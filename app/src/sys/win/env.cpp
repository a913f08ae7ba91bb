#include "util/env.h"

#include "sys/win/wide.h"
#include "sys/win/win32.h"

namespace kxmirror {

std::optional<std::string> vl_get_env(const char* name) {
  // The narrow environment is in the ANSI code page; the wide one holds the text as set.
  std::optional<std::wstring> wide_name = vl_str_to_wchars(name);
  if (!wide_name) {
    return std::nullopt;
  }
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(0);
    DWORD n = GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
      }
      return std::string();  // set and empty
    }
    if (n < value.size()) {
      value.resize(n);
      return vl_str_from_wchars(value.c_str());
    }
    value.resize(n);  // n counts the terminator when the buffer was too small
  }
}

}  // namespace kxmirror
