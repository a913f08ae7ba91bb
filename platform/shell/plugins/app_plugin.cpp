#include "platform/shell/plugins/app_plugin.h"

#include "platform/shell/invoke.h"

namespace mykestrix::shell::app_plugin {

bool AppPlugin::invoke(std::string_view command, Invoke& call) {
  const AppConfig& config = call.app.context().config;
  if (command == "version")
    call.resolve(config.version);
  else if (command == "name")
    call.resolve(config.product_name);
  else if (command == "identifier")
    call.resolve(config.identifier);
  else if (command == "shell_version")
    call.resolve(std::string(SHELL_VERSION));
  else if (command == "bundle_type")
    call.resolve(nullptr);
  else
    return false;
  return true;
}

}  // namespace mykestrix::shell::app_plugin
