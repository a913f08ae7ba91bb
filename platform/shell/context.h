#pragma once
// The application context: everything the shell needs to build the application, fixed at
// build time (product data, the configured windows, the updater settings, the default
// window icon, the grants and the embedded assets).
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/assets.h"
#include "platform/shell/grants.h"
#include "platform/shell/tray.h"
#include "platform/shell/window.h"

namespace mykestrix::shell {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dist;           // where the pages came from, for the record
  std::optional<std::string> dev_url;  // development builds only
  std::vector<WindowConfig> windows;   // created, in order, before set-up runs
  std::vector<std::string> bundle_icons;
  std::vector<std::string> external_bin;
  std::optional<std::string> content_security_policy;  // none: pages served without one
  UpdaterSettings updater;
};

struct PackageInfo {
  std::string name;
  std::string version;
};

struct Context {
  AppConfig config;
  PackageInfo package;
  Icon default_window_icon;
  Grants grants;
  AssetTable assets;
};

}  // namespace mykestrix::shell
