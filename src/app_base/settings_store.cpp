#include "app_base/settings_store.h"

namespace mykestrix::app {

std::expected<std::shared_ptr<shell::store::Store>, std::string> open_settings_store(const shell::App& app) {
  return shell::store::open_store(app, SETTINGS_STORE);
}

}  // namespace mykestrix::app
