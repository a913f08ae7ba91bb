// Windows path text that needs no file system: the same on every system.
#include "platform/paths.h"

namespace mykestrix::platform {

std::string windows_path_join(std::string_view base, std::string_view child) {
  std::string out(base);
  while (!child.empty() && (child.front() == '\\' || child.front() == '/')) child.remove_prefix(1);
  if (child.empty()) return out;
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += child;
  return out;
}

}  // namespace mykestrix::platform
