#include "privileged/server/server.h"

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <variant>
#include <vector>

#include "hardware/monitor/runtime_folder.h"
#include "platform/process.h"
#include "privileged/protocol/token.h"
#include "privileged/protocol/codec.h"
#include "privileged/protocol/pipe_io.h"
#include "privileged/server/request_handler.h"
#include "privileged/server/responses.h"
#include "text/utf8_path.h"

namespace mykestrix::privileged {

namespace {

constexpr const char* kTokenMismatch = "MyKestrix service token mismatch";
constexpr const char* kNotParent = "MyKestrix service accepts requests only from the process that started it";

struct Loop {};  // the value a server loop ends with normally

// How long a refused client is given to take its reply before the instance is freed.
constexpr std::chrono::milliseconds kRefusalLinger{1000};

// Waits, at most kRefusalLinger, for the other side to hang up, dropping whatever it sends. On
// Windows freeing the instance (DisconnectNamedPipe) discards a reply the client has not read
// yet, and waiting for the reader without a bound would let any process hold the loop.
void linger_for_hang_up(platform::PipeConnection& connection) {
  const auto until = std::chrono::steady_clock::now() + kRefusalLinger;
  std::array<char, 512> dropped{};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    connection.set_read_timeout(left);
    if (!connection.read(dropped.data(), dropped.size())) return;  // hung up, or the time is over
  }
}

}  // namespace

std::expected<void, platform::SysError> send_response(platform::PipeConnection& connection,
                                                      const PrivilegedResponse& response) {
  if (auto written = write_response(connection, response); !written) return written;
  return connection.flush();
}

PipeService::PipeService(ServerSettings settings, runtime::HelperTaskRuntime& runtime, const platform::Clock& clock,
                         hardware::monitor::MonitorHolder& monitor,
                         std::shared_ptr<hardware::monitor::WmiEventChannel> events)
    : settings_(std::move(settings)),
      runtime_(runtime),
      clock_(clock),
      monitor_(monitor),
      events_(std::move(events)),
      control_(std::make_shared<ServerControl>(clock)) {}

std::expected<void, std::string> PipeService::serve() {
  platform::PipeServerOptions options;
  options.security_descriptor = kPipeSecurityDescriptor;
  options.max_instances = SERVER_LOOP_COUNT;
  options.in_buffer_size = 131072;
  options.out_buffer_size = 131072;
  options.same_user_only = true;
  auto server = platform::PipeServer::create(settings_.pipe_name, options);
  if (!server) return std::unexpected(server.error().display());

  std::vector<runtime::BlockingTask<std::expected<Loop, std::string>>> loops;
  for (unsigned i = 0; i < SERVER_LOOP_COUNT; ++i) {
    auto loop = runtime::spawn_blocking_task<std::expected<Loop, std::string>>(
        runtime_, [this, server = &*server]() -> std::expected<Loop, std::string> {
          if (auto served = serve_pipe(*server); !served) return std::unexpected(served.error());
          return Loop{};
        });
    if (!loop) {
      // The loops already running end as after a shutdown before the error is answered.
      stop(*server);
      for (auto& started : loops) (void)started.wait();
      return std::unexpected(loop.error());
    }
    loops.push_back(std::move(*loop));
  }
  // The first failure in start order is the answer; the other loops are stopped and waited
  // for, since they use this server.
  std::optional<std::string> failure;
  for (auto& loop : loops) {
    auto ended = loop.wait();
    std::optional<std::string> error;
    if (!ended) {
      error = ended.error();
    } else if (!*ended) {
      error = ended->error();
    }
    if (error && !failure) {
      failure = std::move(error);
      stop(*server);
    }
  }
  if (failure) return std::unexpected(*failure);
  return {};
}

void PipeService::stop(platform::PipeServer& server) {
  control_->stop_requested.store(true);
  server.shutdown();
  events_->close();
}

std::expected<void, std::string> PipeService::serve_pipe(platform::PipeServer& server) {
  // One instance for the loop's whole life: it takes the next client as soon as the last
  // connection is closed, so no client finds the pipe busy in between.
  if (control_->stop_requested.load()) return {};
  auto instance = server.create_instance();
  if (!instance) {
    if (control_->stop_requested.load()) return {};
    return std::unexpected(instance.error().display());
  }
  for (;;) {
    if (control_->stop_requested.load()) return {};
    auto connection = instance->wait_for_client();
    if (!connection) {
      if (control_->stop_requested.load()) return {};
      continue;  // a failed accept is retried, silently
    }
    control_->touch(clock_);
    control_->active_connections.fetch_add(1);
    const Served served = serve_connection(*connection);
    connection->close();
    control_->touch(clock_);
    control_->active_connections.fetch_sub(1);
    if (served == Served::ShutdownAcknowledged) {
      stop(server);
      return {};
    }
  }
}

PipeService::Served PipeService::serve_connection(platform::PipeConnection& connection) {
  if (settings_.parent_pid && connection.peer().pid != *settings_.parent_pid) {
    // Refused before anything is read, and the reply is waited for only briefly: a process
    // that is not the parent can neither keep this loop waiting for its request nor for its
    // reading.
    if (write_response(connection, response::Error{std::string(PRIVILEGED_HELPER_DENIED), kNotParent})) {
      linger_for_hang_up(connection);
    }
    return Served::Normal;
  }
  connection.set_read_timeout(settings_.request_deadline);
  auto text = read_request_text(connection);
  if (!text) return Served::Normal;  // nothing to answer: closed, failed, or silent too long
  auto envelope = deserialize_privileged_envelope(*text);
  if (!envelope) {
    (void)send_response(
        connection, operation_failed_response("invalid MyKestrix service request: " + envelope.error().to_string()));
    return Served::Normal;
  }
  if (!constant_time_equals(envelope->token, settings_.token)) {
    (void)send_response(connection, response::Error{std::string(PRIVILEGED_HELPER_DENIED), kTokenMismatch});
    return Served::Normal;
  }
  if (std::holds_alternative<request::Shutdown>(envelope->request)) {
    // Only a shutdown whose Ok reached the client counts.
    return send_response(connection, response::Ok{}) ? Served::ShutdownAcknowledged : Served::Normal;
  }
  if (std::holds_alternative<request::SubscribeWmiEvents>(envelope->request)) {
    stream_wmi_events(connection);
    return Served::Normal;
  }
  (void)send_response(connection, handle_request(std::move(envelope->request), monitor_));
  return Served::Normal;
}

void PipeService::stream_wmi_events(platform::PipeConnection& connection) {
  // The turn is drawn before the acknowledgement: a later subscriber waits, silent, until the
  // earlier stream has ended (or the server stops).
  auto turn = stream_turns_.draw();
  if (!send_response(connection, response::Ok{})) return;
  // A subscriber that hangs up ends its stream (and frees its instance) at once, waiting for
  // its turn or not, instead of at the next keep-alive that fails to reach it. Without the
  // watch the failed write still ends it.
  auto gone = std::make_shared<std::atomic<bool>>(false);
  (void)connection.watch_for_hang_up([gone, events = events_] {
    gone->store(true);
    events->wake();
  });
  const auto hung_up = [&gone] { return gone->load(); };
  if (!turn.wait([&] { return events_->closed() || hung_up(); }, std::chrono::milliseconds(50))) return;
  for (;;) {
    auto received = events_->receive_for(clock_, kStreamKeepAlive, hung_up);
    if (std::holds_alternative<hardware::monitor::WmiEventChannel::Closed>(received) ||
        std::holds_alternative<hardware::monitor::WmiEventChannel::Interrupted>(received))
      return;
    PrivilegedResponse reply = response::Ok{};  // the keep-alive
    auto* text = std::get_if<std::string>(&received);
    if (text) reply = response::Text{*text};
    if (!send_response(connection, reply)) {
      // The client has gone: the event was not delivered and waits for the next stream.
      if (text) events_->put_back(std::move(*text));
      return;
    }
    control_->touch(clock_);
  }
}

void watch_idle(ServerControl& control, platform::Clock& clock, const std::function<void()>& on_idle) {
  for (;;) {
    if (control.stop_requested.load()) return;
    if (control.active_connections.load() == 0 &&
        std::chrono::duration_cast<std::chrono::seconds>(clock.now() - control.last_active()) >= kIdleLimit) {
      on_idle();
      return;
    }
    clock.sleep_for(kIdleCheckPeriod);
  }
}

std::expected<void, std::string> run(const RunOptions& options, runtime::HelperTaskRuntime& runtime,
                                     platform::Clock& clock) {
  if (options.hwmon_dir) {
    const std::filesystem::path folder = text::path_from_utf8(*options.hwmon_dir);
    const std::filesystem::path wrapper = folder / hardware::monitor::kWrapperFileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(wrapper, ec)) {
      return std::unexpected("hardware monitor wrapper not found: " + text::path_to_utf8(wrapper));
    }
    if (auto configured = hardware::monitor::configure_hwmon_dir(folder); !configured) {
      return std::unexpected(configured.error());
    }
  }
  auto events = std::make_shared<hardware::monitor::WmiEventChannel>();
  if (!hardware::monitor::install_wmi_event_sender(events)) {
    return std::unexpected(std::string("WMI event sender already configured"));
  }
  hardware::monitor::MonitorHolder monitor(runtime, clock);
  PipeService service(ServerSettings{options.pipe_name, options.token, options.parent_pid}, runtime, clock, monitor,
                      events);
  if (!options.parent_pid) {
    try {
      std::thread([control = service.control(), clock = &clock] {
        watch_idle(*control, *clock, [] { platform::exit_process(0); });
      }).detach();
    } catch (const std::system_error& e) {
      return std::unexpected(std::string("failed to start the idle monitor: ") + e.what());
    }
  }
  return service.serve();
}

}  // namespace mykestrix::privileged
