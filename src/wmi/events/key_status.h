#pragma once
// Lock-key state through the helper: a one-off reading, and a monitor that polls the state
// every 100 ms and sends KEY_STATUS "wmi-event"s when Caps Lock or Num Lock changes.
//
// KEY_MONITOR_ACTIVE is the monitor's one flag. At most one poll task runs at a time: a
// start claims the flag with an exchange, and each task carries the generation it was
// started with, so a task left over from before a stop ends at its next cycle even when a
// new start came first.
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/shell/task_runtime.h"
#include "privileged/client/manager.h"
#include "privileged/client/reply_checks.h"
#include "privileged/protocol/key_status.h"
#include "wmi/events/wmi_event.h"

namespace mykestrix::wmi {

inline constexpr auto KEY_POLL_INTERVAL = std::chrono::milliseconds(100);

using privileged::KeyStatusPayload;

// {"caps_lock", "num_lock", "timestamp"} in this order.
nlohmann::ordered_json key_status_json(const KeyStatusPayload& payload);

// The payload of a json reply; an error reply gives "{code}: {message}", any other kind
// "unexpected MyKestrix service response: {debug form}", a json value that is not a payload
// "invalid MyKestrix service JSON response: {reader's description}".
privileged::HelperResult<KeyStatusPayload> parse_key_status(const privileged::PrivilegedResponse& reply);

privileged::HelperResult<KeyStatusPayload> get_key_status(privileged::PrivilegedHelperManager& manager);

// Asks the helper to start its key monitor and, once it accepted, starts the poll task on
// `runtime`. Answers at once (nothing sent) while the monitor is active. A failed request
// sends KEY_MONITOR_ERROR with the failure's code.
privileged::HelperResult<void> start_key_monitor(std::shared_ptr<privileged::PrivilegedHelperManager> manager,
                                                 WmiEventSink sink, shell::CommandTaskRuntime& runtime);
// Ends the polling first, then asks the helper to stop its key monitor.
privileged::HelperResult<void> stop_key_monitor(privileged::PrivilegedHelperManager& manager);

bool key_monitor_active();
// Poll tasks that have not ended yet.
std::size_t key_poll_tasks();

}  // namespace mykestrix::wmi
