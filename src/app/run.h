#pragma once
// Start-up and shutdown of the desktop application: progress lines, the shell's plugins,
// the set-up hook and the dispatcher, the context built on its own 8 MiB thread, the event
// loop, and the helper's shutdown when the loop exits.
#include <expected>
#include <string>
#include <string_view>

#include "app/setup.h"
#include "platform/log/log.h"
#include "platform/shell/app.h"
#include "platform/shell/host.h"

namespace mykestrix::app {

struct AppOptions {
  // Where the log's console target writes: standard output for the program, standard error
  // for the command harness (whose standard output carries only answers).
  log::Target::Kind console = log::Target::Kind::Stdout;
  ManagerFactory make_manager;  // none: a manager with the program's own folders
};

struct StartupFailure {
  int exit_code = 1;
  std::string message;
};

// Records of the window and event-loop library are dropped; every other record passes.
bool window_log_filter(const log::Metadata& metadata);

// Steps before the loop; the application is ready to run.
std::expected<shell::App, StartupFailure> build_application(shell::Host& host, const AppOptions& options = {});

void on_run_event(shell::App& app, shell::RunEvent& event);
void request_service_shutdown(const shell::App& app, std::string_view reason);

// Builds and runs the application on `host`; answers the exit code of the loop.
int run_application(shell::Host& host, const AppOptions& options = {});

}  // namespace mykestrix::app
