#pragma once
// The shell demo: the real shell core on the desktop host, showing the embedded main page,
// with three test commands that exercise the bridge end to end:
//   demo_answer {value?} -> {"answer": 42, "echo": value}
//   demo_error {reason} -> rejected with "demo failure: {reason}"
//   demo_emit {event, payload?} -> null, after emitting `event` with `payload` to every
//                                  window from a task thread
#include <string>

#include "platform/shell/app.h"
#include "platform/shell/host.h"

namespace mykestrix::e2e {

// Builds the demo application on `host`, from the application's configuration and grants
// (window "main": hidden, undecorated, 1200 x 900) and the embedded front end.
std::expected<shell::App, std::string> build_demo_app(shell::Host& host);

}  // namespace mykestrix::e2e
