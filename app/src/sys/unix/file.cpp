// File functions on this machine.

#include "util/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace kxmirror {

const char VL_PATH_SEPARATOR = '/';

std::optional<std::string> vl_file_get_executable_path() {
  // The link can be longer than PATH_MAX in theory; grow until it fits.
  std::string buf(PATH_MAX, '\0');
  for (;;) {
    ssize_t len = readlink("/proc/self/exe", buf.data(), buf.size());
    if (len < 0) {
      perror("readlink");
      return std::nullopt;
    }
    if (static_cast<std::size_t>(len) < buf.size()) {
      buf.resize(static_cast<std::size_t>(len));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

bool vl_file_is_regular(const char* path) {
  struct stat st;
  if (stat(path, &st)) {
    perror("stat");
    return false;
  }
  return S_ISREG(st.st_mode);
}

}  // namespace kxmirror
