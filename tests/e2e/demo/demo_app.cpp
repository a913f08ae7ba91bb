#include "tests/e2e/demo/demo_app.h"

#include <memory>

#include <fmt/format.h>

#include "config/app_config.h"
#include "frontend/embed/embedded_assets.h"
#include "platform/shell/invoke.h"
#include "platform/shell/plugin.h"
#include "platform/shell/plugins/app_plugin.h"
#include "platform/shell/plugins/event_plugin.h"
#include "platform/shell/plugins/window_plugin.h"

namespace mykestrix::e2e {

namespace {

shell::CommandTable demo_commands() {
  using Mode = shell::CommandTable::Mode;
  shell::CommandTable table;
  (void)table.add("demo_answer", Mode::Sync, [](shell::Invoke& call) {
    auto value = call.arg<std::optional<nlohmann::json>>("value");
    if (!value) {
      call.reject(value.error());
      return;
    }
    call.resolve({{"answer", 42}, {"echo", value->value_or(nullptr)}});
  });
  (void)table.add("demo_error", Mode::Sync, [](shell::Invoke& call) {
    auto reason = call.arg<std::string>("reason");
    if (!reason) {
      call.reject(reason.error());
      return;
    }
    call.reject(fmt::format("demo failure: {}", *reason));
  });
  // Asynchronous: the event leaves from a task thread, as the back end's events do.
  (void)table.add("demo_emit", Mode::Async, [](shell::Invoke& call) {
    auto event = call.arg<std::string>("event");
    if (!event) {
      call.reject(event.error());
      return;
    }
    auto payload = call.arg<std::optional<nlohmann::json>>("payload");
    call.app.emit(*event, payload && *payload ? **payload : nlohmann::json(nullptr));
    call.resolve(nullptr);
  });
  return table;
}

}  // namespace

std::expected<shell::App, std::string> build_demo_app(shell::Host& host) {
  auto commands = std::make_shared<shell::CommandTable>(demo_commands());
  shell::Builder builder;
  builder.plugin(std::make_unique<shell::app_plugin::AppPlugin>())
      .plugin(std::make_unique<shell::event_plugin::EventPlugin>())
      .plugin(std::make_unique<shell::window_plugin::WindowPlugin>())
      .invoke_handler([commands](shell::Invoke& call) { return commands->dispatch(call); });
  // The application's own configuration and grants, over the embedded front end.
  auto context = config::build_context_on_thread(frontend::embedded_assets());
  if (!context) return std::unexpected(fmt::format("the application context failed: {}", context.error().message));
  return builder.build(std::move(*context), host);
}

}  // namespace mykestrix::e2e
