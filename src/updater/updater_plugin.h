#pragma once
// The updater plugin ("updater"): finds, downloads and installs a newer version of the
// application from a signed update manifest (README.md beside this file has its format).
//
// The public key that packages must be signed with comes from the application's
// configuration only (`plugins.updater.pubkey`), so nothing a user or a profile can change
// replaces it. The manifest's address is the configuration's endpoint, unless the service
// setting UPDATER_ENDPOINT names another (tests point it at a local server that way).
// Every request is https.
//
// Page commands (`plugin:updater|CMD`):
//   check {} -> null (nothing newer) | {rid, currentVersion, version, date, body, rawJson}
//   download {rid} -> null        fetches the package and checks its signature; a package
//                                 that fails the check is deleted
//   install {rid} -> null         runs the checked package as the installer and waits for
//                                 it; fails unless it exits with 0
//   download_and_install {rid} -> null
// While a package downloads, every window gets "updater://download-progress" events:
//   {rid, event: "Started", contentLength (null when unknown)}
//   {rid, event: "Progress", chunkLength}    bytes since the previous event
//   {rid, event: "Finished"}
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell/plugin.h"

namespace mykestrix::shell::updater {

inline constexpr const char* PROGRESS_EVENT = "updater://download-progress";
inline constexpr const char* ENDPOINT_SETTING = "UPDATER_ENDPOINT";

struct UpdaterOptions {
  // What the installer is started with: a silent install, as the product's installer takes.
  std::vector<std::string> installer_args{"/S"};
  // A download that receives nothing for this long fails.
  std::chrono::milliseconds stall_limit{60000};
};

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterOptions options = {});
  std::string_view name() const override { return "updater"; }
  ShellResult setup(App& app) override;
  bool invoke(std::string_view command, Invoke& call) override;

 private:
  // The options, the key and the updates found, shared with the tasks that outlive a call.
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace mykestrix::shell::updater
