// TMPDIR, else /tmp. Not TEMP or TMP: tests set those to the Windows text of a machine profile.
#include <cstdlib>

#include "tests/support/temp_base.h"

namespace mykestrix::test {

std::filesystem::path temp_base() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

}  // namespace mykestrix::test
