#pragma once
// A plugin: a named group of `plugin:NAME|CMD` commands plus whatever the plugin does for
// the back end. Lifecycle: setup() once when the application is built (or when the plugin
// is added at run time), then invoke() for each granted page call (main thread), then
// run_event() for every run event.
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/app.h"

namespace mykestrix::shell {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual ShellResult setup(App& app) {
    (void)app;
    return {};
  }
  // Handles one command of this plugin; false when the plugin has no such command (the
  // core then answers "Command {} not found").
  virtual bool invoke(std::string_view command, Invoke& call) = 0;
  // Scripts every page gets at document start.
  virtual std::vector<std::string> page_scripts() const { return {}; }
  virtual void run_event(App& app, RunEvent& event) {
    (void)app;
    (void)event;
  }
};

}  // namespace mykestrix::shell
