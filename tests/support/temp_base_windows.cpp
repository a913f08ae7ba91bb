// The user's temporary folder, as GetTempPathW answers it.
#include <stdexcept>
#include <system_error>

#include "tests/support/temp_base.h"

namespace mykestrix::test {

std::filesystem::path temp_base() {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) throw std::runtime_error("no temporary folder: " + ec.message());
  return base;
}

}  // namespace mykestrix::test
