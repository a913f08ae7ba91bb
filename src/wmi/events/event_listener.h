#pragma once
// The WMI event stream: a dedicated thread holds its own subscription to the helper
// (outside the client's request lock), subscribes, and hands every event text the helper
// writes to the pages as "wmi-event". start/stop drive the helper's listener through
// PrivilegedHelperManager::request.
//
// Process-wide state: WMI_LISTENER_ACTIVE (true once a start fully succeeded) and the slot
// holding the current stream. A stream that ends on its own (the helper went away or was
// stopped, an error line) clears both, so the next start opens a new stream.
#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "privileged/client/manager.h"
#include "privileged/client/reply_checks.h"
#include "wmi/events/wmi_event.h"

namespace mykestrix::wmi {

inline constexpr std::string_view EVENT_LISTENER_LOG_TARGET = "mykestrix_lib::wmi::event_listener";
inline constexpr std::string_view STREAM_LOG_TARGET = "mykestrix_lib::privileged::client";

inline constexpr auto SUBSCRIBE_TIMEOUT = std::chrono::seconds(10);

struct StartOptions {
  // How long the start waits for the stream's acknowledgement.
  std::chrono::milliseconds subscribe_timeout = SUBSCRIBE_TIMEOUT;
};

// true, false (the helper could not start its listener), or the error the command answers.
// The stream ends by itself once `helper` no longer holds the session it was opened for.
privileged::HelperResult<bool> start_wmi_event_listener(
    const std::shared_ptr<privileged::PrivilegedHelperManager>& helper, const WmiEventSink& sink,
    StartOptions options = {});
// Ends the stream, asks the helper to stop its listener and sends WMI_CLOSE whatever the
// helper answered.
privileged::HelperResult<void> stop_wmi_event_listener(privileged::PrivilegedHelperManager& manager,
                                                       const WmiEventSink& sink);

// For stopping the helper: marks the listener inactive and closes the open stream's
// connection from this side (within a fraction of a second), without sending anything to
// the helper. Waits at most `wait` for the stream thread to let go of its connection;
// answers whether no stream is left.
bool close_wmi_event_stream(std::chrono::milliseconds wait = std::chrono::milliseconds(1000));

bool wmi_listener_active();
// True while a stream thread runs (any stream, current or ending).
bool wmi_stream_running();

}  // namespace mykestrix::wmi
