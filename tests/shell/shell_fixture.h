#pragma once
// Running the shell core on the headless host in a test: a machine profile of the test's
// own, a small context, and a session that runs the loop on its own thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shell/app.h"
#include "platform/shell/headless/headless_host.h"
#include "platform/shell/invoke.h"
#include "platform/shell/plugin.h"
#include "tests/support/test_machine.h"

namespace mykestrix::shell::test {

// A context with the windows given (default: "main", visible) and grants from `capabilities`.
inline Context test_context(std::vector<WindowConfig> windows = {}, std::vector<Capability> capabilities = {}) {
  Context c;
  c.config.product_name = "MyKestrix";
  c.config.version = "1.1.3";
  c.config.identifier = "KestrixWorks.MyKestrixV1";
  if (windows.empty()) {
    WindowConfig main;
    main.label = "main";
    main.title = "MyKestrix";
    windows.push_back(main);
  }
  c.config.windows = std::move(windows);
  c.package = {"MyKestrix", "1.1.3"};
  c.grants.capabilities = std::move(capabilities);
  return c;
}

inline WindowConfig window_config(std::string label, bool visible = true) {
  WindowConfig w;
  w.label = std::move(label);
  w.visible = visible;
  return w;
}

struct SessionOptions {
  Context context = test_context();
  std::function<void(Builder&)> configure;  // plugins, setup hook, invoke handler
  RunEventHandler on_run_event;
};

inline std::unique_ptr<headless::HeadlessSession> start_session(SessionOptions options) {
  auto session = headless::HeadlessSession::start(
      [&](headless::HeadlessHost& host) -> std::expected<App, std::string> {
        Builder builder;
        if (options.configure) options.configure(builder);
        return builder.build(std::move(options.context), host);
      },
      options.on_run_event);
  if (!session) {
    ADD_FAILURE() << "the session did not start: " << session.error();
    return nullptr;
  }
  return std::move(*session);
}

// The events of one window (name and payload), in order.
inline std::vector<headless::Delivery> events_of(const headless::HeadlessHost& host, const std::string& label) {
  std::vector<headless::Delivery> out;
  for (auto& d : host.deliveries(label))
    if (d.kind == headless::Delivery::Kind::Event) out.push_back(d);
  return out;
}

}  // namespace mykestrix::shell::test
