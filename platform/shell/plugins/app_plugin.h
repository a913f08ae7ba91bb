#pragma once
// The app plugin ("app"): the application's own queries.
//   plugin:app|version, |name, |identifier, |shell_version -> text; |bundle_type -> null
#include "platform/shell/plugin.h"

namespace mykestrix::shell::app_plugin {

// The version of the shell itself.
inline constexpr std::string_view SHELL_VERSION = "1.0.0";

class AppPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool invoke(std::string_view command, Invoke& call) override;
};

}  // namespace mykestrix::shell::app_plugin
