#pragma once
// PrivilegedHelperManager: the application's one handle on the privileged helper. It
// starts the helper elevated with a fresh pipe name and token, carries requests to it
// (one exchange at a time), reports its state to the pages and shuts it down.
//
// Locks: the recorded status and the session each have a lock held only to copy, replace
// or clear the value; `request_lock` is held for one whole exchange; `start_lock` for one
// whole start. Exchanges run on copies of the session, so a session may be replaced while
// an exchange on an older copy runs; clearing compares pipe names so that such an
// exchange never clears a newer session. Thread-safe.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/elevation.h"
#include "privileged/client/locate.h"
#include "privileged/client/status.h"
#include "privileged/client/transport.h"
#include "privileged/protocol/messages.h"

namespace mykestrix::privileged {

inline constexpr auto START_GRACE = std::chrono::seconds(60);
inline constexpr auto RETRY_WINDOW = std::chrono::seconds(10);
inline constexpr auto RETRY_PAUSE = std::chrono::milliseconds(100);
// How long shutdown() waits for an acknowledging helper's process to end.
inline constexpr auto SHUTDOWN_EXIT_WAIT = std::chrono::seconds(3);

class PrivilegedHelperManager {
 public:
  // Starts a program as ShellExecuteW "runas" does; answers the started process's id.
  using Launcher =
      std::function<std::expected<std::uint32_t, platform::ShellExecuteError>(const platform::ShellExecuteRequest&)>;

  struct Options {
    HelperLocations locations;
    platform::Clock* clock = nullptr;  // none: the system clock
    Launcher launcher;                 // none: platform::shell_execute
    ExchangeOptions exchange;
  };

  PrivilegedHelperManager();
  explicit PrivilegedHelperManager(Options options);
  // Asks a running helper to shut down.
  ~PrivilegedHelperManager();
  PrivilegedHelperManager(const PrivilegedHelperManager&) = delete;
  PrivilegedHelperManager& operator=(const PrivilegedHelperManager&) = delete;

  // Launches the helper unless a live one answers; `reason` is only logged.
  std::expected<PrivilegedHelperStatus, PrivilegedError> start(std::string_view reason);
  // Probes the session (ping); never fails.
  PrivilegedHelperStatus status();
  // Forgets the session only when it is the one of `pipe_name`.
  void clear_session(std::string_view pipe_name);
  PrivilegedHelperStatus mark_unavailable(std::string_view pipe_name, std::string message);

  // One exchange with retries of transient failures for 10 seconds, 100 ms apart.
  std::expected<PrivilegedResponse, TransportError> send_request(const PrivilegedSession& session,
                                                                 const PrivilegedRequest& request);
  // One request on the current session; an error reply is a reply.
  std::expected<PrivilegedResponse, PrivilegedError> request(const PrivilegedRequest& request);
  // Sends shutdown if a session exists, forgets it, records and answers Stopped.
  PrivilegedHelperStatus shutdown();

  std::optional<PrivilegedSession> session() const;
  std::optional<PrivilegedHelperStatus> last_status() const;
  platform::Clock& clock() const { return *clock_; }

 private:
  void record(PrivilegedHelperStatus status);
  platform::Clock::duration since_start(const PrivilegedSession& session) const;

  Options options_;
  platform::Clock* clock_;
  mutable std::mutex status_mutex_;
  std::optional<PrivilegedHelperStatus> last_status_;
  mutable std::mutex session_mutex_;
  std::optional<PrivilegedSession> session_;
  std::mutex request_lock_;
  std::mutex start_lock_;
};

// Like request(), but starts the helper first when no session exists (sensor reports).
std::expected<PrivilegedResponse, PrivilegedError> request_with_auto_start(PrivilegedHelperManager& manager,
                                                                           const PrivilegedRequest& request);

}  // namespace mykestrix::privileged
