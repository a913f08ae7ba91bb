#include "system/exit_status.h"

#include <fmt/format.h>

namespace mykestrix::system {

std::string exit_status_text(std::uint32_t code) {
  if ((code & 0x80000000u) == 0) return fmt::format("exit code: {}", code);
  return fmt::format("exit code: 0x{:x}", code);
}

}  // namespace mykestrix::system
