#include "util/env.h"

#include <cstdlib>

namespace kxmirror {

std::optional<std::string> vl_get_env(const char* name) {
  // The environment of this machine is already UTF-8 text.
  const char* value = std::getenv(name);
  if (!value) {
    return std::nullopt;
  }
  return std::string(value);
}

}  // namespace kxmirror
