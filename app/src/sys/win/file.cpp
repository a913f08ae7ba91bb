// File functions on Windows: wide paths, converted from and to the client's UTF-8.

#include "util/file.h"

#include <cstdio>
#include <sys/stat.h>

#include "sys/win/wide.h"
#include "sys/win/win32.h"
#include "util/log.h"

namespace kxmirror {

const char VL_PATH_SEPARATOR = '\\';

std::optional<std::string> vl_file_get_executable_path() {
  // Paths may be longer than MAX_PATH: grow the buffer while the name is cut.
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD len = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (len == 0) {
      return std::nullopt;
    }
    if (len < buf.size()) {
      buf.resize(len);
      return vl_str_from_wchars(buf.c_str());
    }
    if (buf.size() >= 32768) {
      return std::nullopt;
    }
    buf.resize(buf.size() * 2);
  }
}

bool vl_file_is_regular(const char* path) {
  std::optional<std::wstring> wide = vl_str_to_wchars(path);
  if (!wide) {
    LOG_OOM();
    return false;
  }
  struct _stat64 st;
  if (_wstat64(wide->c_str(), &st)) {
    std::perror("stat");
    return false;
  }
  return (st.st_mode & S_IFMT) == S_IFREG;
}

}  // namespace kxmirror
