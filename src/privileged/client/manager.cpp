#include "privileged/client/manager.h"

#include <thread>

#include <fmt/format.h>

#include "platform/log/log.h"
#include "platform/process.h"
#include "privileged/client/token.h"

namespace mykestrix::privileged {

namespace {

constexpr std::string_view LOG_TARGET = "mykestrix_lib::privileged::client";

PrivilegedError error_of(std::string_view code, std::string message) {
  return PrivilegedError{std::string(code), std::move(message)};
}

bool is_live(PrivilegedHelperState state) {
  return state == PrivilegedHelperState::Starting || state == PrivilegedHelperState::Ready;
}

// The helper's parameter text. The values are quoted as they stand: pipe name and token
// are UUID texts, the folder a path of this machine.
std::string launch_parameters(const PrivilegedSession& session, std::uint32_t parent_pid,
                              const std::filesystem::path& hwmon_dir) {
  return fmt::format("--pipe \"{}\" --token \"{}\" --parent-pid {} --hwmon-dir \"{}\"", session.pipe_name,
                     session.token, parent_pid, hwmon_dir.string());
}

}  // namespace

PrivilegedHelperManager::PrivilegedHelperManager() : PrivilegedHelperManager(Options{default_helper_locations()}) {}

PrivilegedHelperManager::PrivilegedHelperManager(Options options)
    : options_(std::move(options)), clock_(options_.clock ? options_.clock : &platform::system_clock()) {
  if (!options_.launcher)
    options_.launcher = [](const platform::ShellExecuteRequest& r) { return platform::shell_execute(r); };
}

PrivilegedHelperManager::~PrivilegedHelperManager() { (void)shutdown(); }

std::optional<PrivilegedSession> PrivilegedHelperManager::session() const {
  std::lock_guard lock(session_mutex_);
  return session_;
}

std::optional<PrivilegedHelperStatus> PrivilegedHelperManager::last_status() const {
  std::lock_guard lock(status_mutex_);
  return last_status_;
}

void PrivilegedHelperManager::record(PrivilegedHelperStatus status) {
  std::lock_guard lock(status_mutex_);
  last_status_ = std::move(status);
}

platform::Clock::duration PrivilegedHelperManager::since_start(const PrivilegedSession& session) const {
  const auto now = clock_->now();
  return now < session.started_at ? platform::Clock::duration::zero() : now - session.started_at;
}

void PrivilegedHelperManager::clear_session(std::string_view pipe_name) {
  std::lock_guard lock(session_mutex_);
  if (session_ && session_->pipe_name == pipe_name) session_.reset();
}

PrivilegedHelperStatus PrivilegedHelperManager::mark_unavailable(std::string_view pipe_name, std::string message) {
  PrivilegedHelperStatus status{PrivilegedHelperState::Unavailable, std::string(PRIVILEGED_HELPER_UNAVAILABLE),
                                std::move(message)};
  clear_session(pipe_name);
  record(status);
  return status;
}

std::expected<PrivilegedHelperStatus, PrivilegedError> PrivilegedHelperManager::start(std::string_view reason) {
  std::lock_guard start_guard(start_lock_);

  if (auto existing = session()) {
    PrivilegedHelperStatus probe = status();
    if (is_live(probe.status)) return probe;
    log::warn(LOG_TARGET, fmt::format("Discarding stale MyKestrix service session before restart: {}",
                                             state_debug_name(probe.status)));
    clear_session(existing->pipe_name);
  }

  log::info(LOG_TARGET, fmt::format("Starting MyKestrix service for {}", reason));

  auto program = find_helper_program(options_.locations);
  if (!program) return std::unexpected(error_of(PRIVILEGED_HELPER_UNAVAILABLE, program.error()));
  auto runtime = find_hwmon_runtime(options_.locations);
  if (!runtime) return std::unexpected(error_of(PRIVILEGED_HELPER_UNAVAILABLE, runtime.error()));
  log::info(LOG_TARGET, fmt::format("Using MyKestrix hardware monitor runtime: {}", runtime->string()));

  const std::uint32_t own_pid = platform::current_process_id();
  PrivilegedSession fresh;
  fresh.pipe_name = fmt::format("mykestrix-{}-{}", own_pid, random_uuid_v4());
  fresh.token = random_uuid_v4();
  fresh.started_at = clock_->now();

  // The parameters carry the token: they go to the launcher and nowhere else.
  platform::ShellExecuteRequest launch;
  launch.verb = "runas";
  launch.file = program->string();
  launch.parameters = launch_parameters(fresh, own_pid, *runtime);
  launch.show_hidden = true;
  // The launch itself may wait a long time (the elevation prompt): record the start as under
  // way first, so a statistics request meanwhile is told the service is still starting
  // instead of queueing a second start behind this one.
  record(PrivilegedHelperStatus::of(PrivilegedHelperState::Starting));
  auto pid = options_.launcher(launch);
  if (!pid) {
    std::string text = fmt::format("ShellExecuteW failed with code {}", pid.error().code);
    record(PrivilegedHelperStatus{PrivilegedHelperState::Denied, std::string(PRIVILEGED_HELPER_DENIED), text});
    return std::unexpected(error_of(PRIVILEGED_HELPER_DENIED, "failed to launch MyKestrix service: " + text));
  }
  fresh.helper_pid = *pid;
  {
    std::lock_guard lock(session_mutex_);
    session_ = std::move(fresh);
  }
  auto starting = PrivilegedHelperStatus::of(PrivilegedHelperState::Starting);
  record(starting);
  return starting;
}

PrivilegedHelperStatus PrivilegedHelperManager::status() {
  auto copy = session();
  if (!copy) return last_status().value_or(PrivilegedHelperStatus::of(PrivilegedHelperState::Stopped));

  auto reply = send_request(*copy, request::Ping{});
  if (reply) {
    if (std::holds_alternative<response::Ok>(*reply)) return PrivilegedHelperStatus::of(PrivilegedHelperState::Ready);
    if (const auto* e = std::get_if<response::Error>(&*reply))
      return PrivilegedHelperStatus{PrivilegedHelperState::Error, e->code, e->message};
    return PrivilegedHelperStatus{
        PrivilegedHelperState::Error, std::string(PRIVILEGED_OPERATION_FAILED),
        fmt::format("Unexpected MyKestrix service status response: {}", debug_response(*reply))};
  }

  const TransportError& failure = reply.error();
  if (failure.kind == TransportError::Kind::PeerMismatch) return mark_unavailable(copy->pipe_name, failure.text);
  if (since_start(*copy) <= START_GRACE) {
    auto starting = PrivilegedHelperStatus::of(PrivilegedHelperState::Starting);
    record(starting);
    log::debug(LOG_TARGET,
                      fmt::format("MyKestrix service status unavailable during startup grace: {}", failure.text));
    return starting;
  }
  if (failure.transient()) {
    PrivilegedHelperStatus unavailable{PrivilegedHelperState::Unavailable, std::string(PRIVILEGED_HELPER_UNAVAILABLE),
                                       failure.text};
    record(unavailable);
    return unavailable;
  }
  return mark_unavailable(copy->pipe_name, failure.text);
}

std::expected<PrivilegedResponse, TransportError> PrivilegedHelperManager::send_request(
    const PrivilegedSession& session, const PrivilegedRequest& request) {
  std::lock_guard guard(request_lock_);
  return exchange(session, request, options_.exchange, RetryPolicy{clock_, RETRY_WINDOW, RETRY_PAUSE});
}

std::expected<PrivilegedResponse, PrivilegedError> PrivilegedHelperManager::request(const PrivilegedRequest& request) {
  auto copy = session();
  if (!copy) return std::unexpected(error_of(PRIVILEGED_HELPER_NOT_RUNNING, "MyKestrix service is not running"));

  auto reply = send_request(*copy, request);
  if (reply) return std::move(*reply);

  const TransportError& failure = reply.error();
  std::string message = fmt::format("MyKestrix service request failed: {}", failure.text);
  if (failure.kind == TransportError::Kind::PeerMismatch) {
    mark_unavailable(copy->pipe_name, message);
    return std::unexpected(error_of(PRIVILEGED_HELPER_UNAVAILABLE, std::move(message)));
  }
  if (since_start(*copy) <= START_GRACE) {
    record(PrivilegedHelperStatus::of(PrivilegedHelperState::Starting));
    return std::unexpected(error_of(PRIVILEGED_HELPER_STARTING, std::move(message)));
  }
  if (failure.transient()) {
    record(PrivilegedHelperStatus{PrivilegedHelperState::Unavailable, std::string(PRIVILEGED_HELPER_UNAVAILABLE),
                                  message});
    return std::unexpected(error_of(PRIVILEGED_HELPER_UNAVAILABLE, std::move(message)));
  }
  mark_unavailable(copy->pipe_name, message);
  return std::unexpected(error_of(PRIVILEGED_HELPER_UNAVAILABLE, std::move(message)));
}

PrivilegedHelperStatus PrivilegedHelperManager::shutdown() {
  if (auto copy = session()) {
    const bool acknowledged = send_request(*copy, request::Shutdown{}).has_value();
    // The helper holds its single-instance mutex until it has exited: a start right after
    // this must not race the old process for it, so wait (briefly) for the process to end.
    if (acknowledged && copy->helper_pid != 0) {
      const auto deadline = std::chrono::steady_clock::now() + SHUTDOWN_EXIT_WAIT;
      while (platform::process_exists(copy->helper_pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  {
    std::lock_guard lock(session_mutex_);
    session_.reset();
  }
  auto stopped = PrivilegedHelperStatus::of(PrivilegedHelperState::Stopped);
  record(stopped);
  return stopped;
}

std::expected<PrivilegedResponse, PrivilegedError> request_with_auto_start(PrivilegedHelperManager& manager,
                                                                           const PrivilegedRequest& request) {
  if (manager.session()) return manager.request(request);
  auto recorded = manager.last_status();
  if (recorded && recorded->status == PrivilegedHelperState::Starting) {
    log::debug(LOG_TARGET, "MyKestrix service start suppressed because previous session is still starting");
    return std::unexpected(error_of(PRIVILEGED_HELPER_STARTING, "MyKestrix service is still starting"));
  }
  auto started = manager.start("hardware-monitoring");
  if (!started) return std::unexpected(started.error());
  return manager.request(request);
}

}  // namespace mykestrix::privileged
