#include "sys/win/wide.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <new>

#include "sys/win/win32.h"

namespace kxmirror {

// Invalid input fails instead of turning into replacement characters: a path or an argument
// changed on the way would name something else.
std::optional<std::wstring> vl_str_to_wchars(const char* utf8) {
  std::size_t len = std::strlen(utf8);
  if (len == 0) {
    return std::wstring();
  }
  if (len > INT_MAX) {
    return std::nullopt;
  }
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, static_cast<int>(len), nullptr, 0);
  if (n <= 0) {
    return std::nullopt;
  }
  try {
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, static_cast<int>(len), out.data(), n) != n) {
      return std::nullopt;
    }
    return out;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<std::string> vl_str_from_wchars(const wchar_t* wide) {
  std::size_t len = std::wcslen(wide);
  if (len == 0) {
    return std::string();
  }
  if (len > INT_MAX) {
    return std::nullopt;
  }
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  if (n <= 0) {
    return std::nullopt;
  }
  try {
    std::string out(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, static_cast<int>(len), out.data(), n, nullptr,
                            nullptr) != n) {
      return std::nullopt;
    }
    return out;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace kxmirror
