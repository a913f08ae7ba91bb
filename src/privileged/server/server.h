#pragma once
// The helper's pipe server: eight loops on the blocking pool, each holding one instance of the
// pipe and serving one connection at a time. A connection carries one request line and one
// reply line, except shutdown (acknowledged, then the server stops) and the WMI event
// subscription (acknowledged, then an event stream with a keep-alive every 10 s, which ends
// when a write fails or, at once, when the subscriber hangs up).
//
// The pipe is private: the pipe layer admits only this user and administrators, and when the
// helper was started for a parent process, only that process may use it. That check comes
// before the request is read, so another process never keeps a loop waiting; a connection
// that has not sent its request line within kRequestLineDeadline is closed unanswered. On Windows the
// descriptor below grants access to authenticated users, administrators and the system, and
// the instances must reject remote clients (PIPE_REJECT_REMOTE_CLIENTS); a local socket here
// has none.
//
// Shutdown: once the Ok of a shutdown request has been read by its client, no loop accepts
// another client, open event streams are closed, and every loop ends after the connection it
// is serving, so the helper ends even while a subscriber is still connected.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "hardware/monitor/monitor_holder.h"
#include "hardware/monitor/wmi_event_channel.h"
#include "platform/clock.h"
#include "platform/pipe.h"
#include "privileged/protocol/messages.h"
#include "privileged/server/stream_turns.h"
#include "runtime/helper_task_runtime.h"

namespace mykestrix::privileged {

inline constexpr unsigned SERVER_LOOP_COUNT = 8;
inline constexpr const char* kPipeSecurityDescriptor = "D:P(A;;GA;;;AU)(A;;GA;;;BA)(A;;GA;;;SY)";
inline constexpr std::chrono::seconds kStreamKeepAlive{10};
inline constexpr std::chrono::seconds kIdleLimit{30};
inline constexpr std::chrono::seconds kIdleCheckPeriod{2};
// How long a connection may take to send its request line. A client that connects and stays
// silent would otherwise hold one of the eight instances for as long as it likes.
inline constexpr std::chrono::milliseconds kRequestLineDeadline{5000};

struct ServerControl {
  explicit ServerControl(const platform::Clock& clock) : last_activity(clock.now()) {}

  std::atomic<bool> stop_requested{false};
  std::atomic<int> active_connections{0};
  std::mutex activity_mutex;
  platform::Clock::time_point last_activity;

  void touch(const platform::Clock& clock) {
    std::lock_guard lock(activity_mutex);
    last_activity = clock.now();
  }
  platform::Clock::time_point last_active() {
    std::lock_guard lock(activity_mutex);
    return last_activity;
  }
};

struct ServerSettings {
  std::string pipe_name;
  std::string token;
  // When set, only this process may use the pipe.
  std::optional<std::uint32_t> parent_pid;
  std::chrono::milliseconds request_deadline = kRequestLineDeadline;
};

class PipeService {
 public:
  PipeService(ServerSettings settings, runtime::HelperTaskRuntime& runtime, const platform::Clock& clock,
              hardware::monitor::MonitorHolder& monitor, std::shared_ptr<hardware::monitor::WmiEventChannel> events);

  const std::shared_ptr<ServerControl>& control() const { return control_; }

  // Serves until a shutdown has been acknowledged and every loop has ended. Errors: the pipe
  // cannot be made ("{message} (os error {code})"), a loop failed, a loop could not start.
  std::expected<void, std::string> serve();

 private:
  enum class Served { Normal, ShutdownAcknowledged };
  std::expected<void, std::string> serve_pipe(platform::PipeServer& server);
  Served serve_connection(platform::PipeConnection& connection);
  void stream_wmi_events(platform::PipeConnection& connection);
  void stop(platform::PipeServer& server);

  ServerSettings settings_;
  runtime::HelperTaskRuntime& runtime_;
  const platform::Clock& clock_;
  hardware::monitor::MonitorHolder& monitor_;
  std::shared_ptr<hardware::monitor::WmiEventChannel> events_;
  StreamTurns stream_turns_;  // one stream takes events at a time, first acknowledged first
  std::shared_ptr<ServerControl> control_;
};

// The reply line, then a wait until the client has read it.
std::expected<void, platform::SysError> send_response(platform::PipeConnection& connection,
                                                      const PrivilegedResponse& response);

// The idle rule, for a helper without a parent to watch: every 2 s, when no connection is
// open and nothing happened for 30 s, calls `on_idle` (which ends the process) and returns;
// returns at once when a shutdown was requested.
void watch_idle(ServerControl& control, platform::Clock& clock, const std::function<void()>& on_idle);

struct RunOptions {
  std::optional<std::string> hwmon_dir;
  std::string pipe_name;
  std::string token;
  std::optional<std::uint32_t> parent_pid;
};

// Prepares the process-wide pieces (the --hwmon-dir folder, the WMI event sender), starts the
// idle rule when there is no parent, and serves the pipe. Runs once per process.
std::expected<void, std::string> run(const RunOptions& options, runtime::HelperTaskRuntime& runtime,
                                     platform::Clock& clock);

}  // namespace mykestrix::privileged
