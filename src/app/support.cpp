#include "app/support.h"

#include <cstdio>

namespace mykestrix::app {

void progress_line(std::string_view text) {
  std::fprintf(stderr, "[MyKestrix] %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

std::expected<std::shared_ptr<shell::store::Store>, std::string> open_settings_store(const shell::App& app) {
  return shell::store::open_store(app, SETTINGS_STORE);
}

}  // namespace mykestrix::app
