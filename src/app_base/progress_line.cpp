#include "app_base/progress_line.h"

#include <cstdio>

namespace mykestrix::app {

void progress_line(std::string_view text) {
  std::fprintf(stderr, "[MyKestrix] %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

}  // namespace mykestrix::app
