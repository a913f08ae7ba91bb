#include "app/run.h"

#include <cstdio>

#include <fmt/format.h>

#include "app_base/progress_line.h"
#include "commands/dispatcher.h"
#include "config/app_config.h"
#include "downloads/download_manager.h"
#include "frontend/embed/embedded_assets.h"
#include "platform/shell/plugins/app_plugin.h"
#include "platform/shell/plugins/autostart.h"
#include "platform/shell/plugins/clipboard_plugin.h"
#include "platform/shell/plugins/dialog_plugin.h"
#include "platform/shell/plugins/event_plugin.h"
#include "platform/shell/plugins/fs_plugin.h"
#include "platform/shell/plugins/log_plugin.h"
#include "platform/shell/plugins/notification_plugin.h"
#include "platform/shell/plugins/opener_plugin.h"
#include "platform/shell/plugins/path_plugin.h"
#include "platform/shell/plugins/positioner_plugin.h"
#include "platform/shell/plugins/prevent_default.h"
#include "platform/shell/plugins/process_plugin.h"
#include "platform/shell/plugins/shell_plugin.h"
#include "platform/shell/plugins/store.h"
#include "platform/shell/plugins/window_plugin.h"
#include "privileged/client/manager.h"
#include "shell_http/http_plugin.h"
#include "updater/updater_plugin.h"

namespace mykestrix::app {

bool window_log_filter(const log::Metadata& metadata) {
  return !metadata.target.starts_with(log::WINDOW_LIBRARY_TARGET);
}

namespace {

log::Settings log_settings(const AppOptions& options) {
  log::Settings settings;
  log::Target file;
  file.kind = log::Target::Kind::LogDir;
  file.file_name = "mykestrix-backend";
  log::Target console;
  console.kind = options.console;
  settings.targets = {file, console};
  settings.level = log::Level::Info;
  settings.filter = window_log_filter;
  settings.max_file_size = 40000;
  return settings;
}

// The context of the compiled-in configuration and the embedded front end.
std::expected<shell::Context, StartupFailure> generated_context_thunk(const shell::AssetTable& assets) {
  auto context = config::build_context_on_thread(assets);
  if (context) return std::move(*context);
  if (context.error().kind == shell::ThreadFailure::Kind::CannotCreate)
    return std::unexpected(
        StartupFailure{1, fmt::format("unable to create thread with 8MiB stack: {}", context.error().message)});
  return std::unexpected(StartupFailure{
      101, fmt::format("the generated application context panicked during its creation: {}", context.error().message)});
}

}  // namespace

std::expected<shell::App, StartupFailure> build_application(shell::Host& host, const AppOptions& options) {
  progress_line("Starting application...");
  auto prevent_default = std::make_unique<shell::prevent_default::PreventDefaultPlugin>(shell::prevent_default::ALL);
  progress_line("Building the application...");

  auto registry = commands::build_command_registry();
  if (!registry)
    return std::unexpected(StartupFailure{1, fmt::format("failed to build the command table: {}", registry.error())});
  std::shared_ptr<const commands::CommandRegistry> table = *registry;

  shell::Builder builder;
  // The bridge's own plugins first, then the program's, in the program's order.
  builder.plugin(std::make_unique<shell::app_plugin::AppPlugin>())
      .plugin(std::make_unique<shell::event_plugin::EventPlugin>())
      .plugin(std::make_unique<shell::window_plugin::WindowPlugin>())
      .plugin(std::make_unique<shell::path_plugin::PathPlugin>())
      .plugin(std::make_unique<shell::http_plugin::HttpPlugin>())
      .plugin(std::make_unique<shell::log_plugin::LogPlugin>(log_settings(options)))
      .plugin(std::make_unique<shell::updater::UpdaterPlugin>())
      .plugin(std::make_unique<shell::autostart::AutostartPlugin>())
      .plugin(std::make_unique<shell::notification_plugin::NotificationPlugin>())
      .plugin(std::make_unique<shell::positioner_plugin::PositionerPlugin>())
      .plugin(std::make_unique<shell::process_plugin::ProcessPlugin>())
      .plugin(std::make_unique<shell::fs_plugin::FsPlugin>())
      .plugin(std::make_unique<shell::store::StorePlugin>())
      .plugin(std::make_unique<shell::dialog_plugin::DialogPlugin>())
      .plugin(std::make_unique<shell::clipboard_plugin::ClipboardPlugin>())
      .plugin(std::make_unique<shell::opener_plugin::OpenerPlugin>())
      .plugin(std::make_unique<shell::shell_plugin::ShellPlugin>())
      .plugin(std::move(prevent_default));
  ManagerFactory make_manager = options.make_manager;
  builder.setup([table, make_manager](shell::App& app) { return setup_application(app, *table, make_manager); })
      .invoke_handler(commands::make_invoke_handler(table));
  progress_line("Invoke handler registered, calling run()...");

  auto context = generated_context_thunk(frontend::embedded_assets());
  if (!context) return std::unexpected(context.error());
  auto app = builder.build(std::move(*context), host);
  if (!app)
    return std::unexpected(StartupFailure{1, fmt::format("error while building the application: {}", app.error())});
  return std::move(*app);
}

void request_service_shutdown(const shell::App& app, std::string_view reason) {
  // Registered by the set-up hook; a set-up that failed before it has no helper to stop.
  auto manager = app.try_state<privileged::PrivilegedHelperManager>();
  if (!manager) return;
  auto status = manager->shutdown();
  log::info(APP_LOG_TARGET, fmt::format("MyKestrix service shutdown requested on {}: {}", reason,
                                        privileged::state_debug_name(status.status)));
}

void on_run_event(shell::App& app, shell::RunEvent& event) {
  switch (event.kind()) {
    case shell::RunEvent::Kind::ExitRequested:
      request_service_shutdown(app, "exit-requested");
      break;
    case shell::RunEvent::Kind::Exit:
      request_service_shutdown(app, "exit");
      // Transfers end here (their partial files stay), so no download thread outlives the loop.
      if (auto downloads = app.try_state<downloads::DownloadManager>()) downloads->shutdown();
      break;
    case shell::RunEvent::Kind::Ready:
      break;
  }
}

int run_application(shell::Host& host, const AppOptions& options) {
  auto app = build_application(host, options);
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().message.c_str());
    return app.error().exit_code;
  }
  return app->run(on_run_event);
}

}  // namespace mykestrix::app
