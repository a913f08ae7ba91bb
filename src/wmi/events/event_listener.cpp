#include "wmi/events/event_listener.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "platform/log/log.h"
#include "privileged/client/reply_checks.h"
#include "privileged/client/transport.h"

namespace mykestrix::wmi {
namespace {

using privileged::PrivilegedError;
using privileged::PrivilegedResponse;
namespace request = privileged::request;
namespace response = privileged::response;

// The pipe layer offers no way to wake a read from another thread, so the stream reads in
// slices of this length and looks at its running flag between them. A slice that ends
// without data is not an error and loses nothing (a partial line is kept).
constexpr std::chrono::milliseconds kCancelCheck{200};

struct StreamState {
  std::atomic<bool> running{true};
  std::atomic<bool> ended{false};
  // The session the stream belongs to. Once the manager no longer holds it (the helper was
  // stopped, or replaced by a new one), the stream lets go of its connection, so the old
  // helper is not kept waiting on a reader that nobody needs.
  std::weak_ptr<privileged::PrivilegedHelperManager> manager;
  std::string pipe_name;

  bool wanted() const {
    if (!running.load()) return false;
    auto owner = manager.lock();
    if (!owner) return false;
    auto session = owner->session();
    return session && session->pipe_name == pipe_name;
  }
};

std::atomic<bool> WMI_LISTENER_ACTIVE{false};
std::atomic<int> live_streams{0};

// WMI_STREAM_STATE: the stream the last successful start opened. Held only to put in or
// take out a stream; no other lock is taken under it.
struct StreamSlot {
  std::mutex mutex;
  std::shared_ptr<StreamState> stream;
};
StreamSlot& stream_slot() {
  static StreamSlot slot;
  return slot;
}

// Room for one message from the stream thread to the starting command. The thread holds
// two sending ends (the subscription's result, and a failure that ends the stream); the
// channel counts as closed once both are gone.
class AckChannel {
 public:
  using Message = std::expected<void, std::string>;
  enum class Outcome { Received, TimedOut, Closed };

  bool send(Message message) {
    std::lock_guard lock(mutex_);
    if (!receiver_ || message_) return false;
    message_ = std::move(message);
    changed_.notify_all();
    return true;
  }
  void sender_gone() {
    std::lock_guard lock(mutex_);
    --senders_;
    changed_.notify_all();
  }
  std::pair<Outcome, Message> receive(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return message_.has_value() || senders_ == 0; });
    if (message_) return {Outcome::Received, std::move(*message_)};
    return {senders_ == 0 ? Outcome::Closed : Outcome::TimedOut, Message{}};
  }
  void drop_receiver() {
    std::lock_guard lock(mutex_);
    receiver_ = false;
    message_.reset();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Message> message_;
  int senders_ = 2;
  bool receiver_ = true;
};

class AckSender {
 public:
  explicit AckSender(std::shared_ptr<AckChannel> channel) : channel_(std::move(channel)) {}
  AckSender(const AckSender&) = delete;
  AckSender& operator=(const AckSender&) = delete;
  ~AckSender() { channel_->sender_gone(); }
  void send(AckChannel::Message message) const { (void)channel_->send(std::move(message)); }

 private:
  std::shared_ptr<AckChannel> channel_;
};

std::string helper_error_text(std::string_view code, std::string_view message) {
  return fmt::format("{}: {}", code, message);
}

// The subscription's outcome from its first reply.
AckChannel::Message subscription_result(const PrivilegedResponse& reply) {
  if (std::holds_alternative<response::Ok>(reply)) return {};
  if (const auto* error = std::get_if<response::Error>(&reply))
    return std::unexpected(helper_error_text(error->code, error->message));
  return std::unexpected("unexpected WMI event subscription response: " + privileged::debug_response(reply));
}

// Handles one reply after the acknowledgement; a failure ends the stream.
std::expected<void, std::string> handle_stream_reply(const PrivilegedResponse& reply, const WmiEventSink& sink) {
  if (std::holds_alternative<response::Ok>(reply)) return {};  // keep-alive
  if (const auto* text = std::get_if<response::Text>(&reply)) {
    auto event = read_wmi_event(text->value);
    if (event)
      sink(*event);
    else
      log::warn(EVENT_LISTENER_LOG_TARGET, "Failed to parse WMI event: " + event.error().to_string());
    return {};
  }
  if (const auto* error = std::get_if<response::Error>(&reply))
    return std::unexpected(helper_error_text(error->code, error->message));
  return std::unexpected("unexpected WMI event stream response: " + privileged::debug_response(reply));
}

void stream_body(const WmiEventSink& sink, const privileged::PrivilegedSession& session, const StreamState& state,
                 const AckSender& first, const AckSender& second) {
  auto disconnected = [&](const std::string& text) {
    second.send(std::unexpected(text));
    log::warn(STREAM_LOG_TARGET, "WMI event stream disconnected: " + text);
  };

  auto stream = privileged::subscribe(session, request::SubscribeWmiEvents{}, kCancelCheck);
  if (!stream) return disconnected(stream.error().text);
  const auto wanted = [&state] { return state.wanted(); };

  auto ack = stream->next(wanted);
  if (stream->cancelled()) return;
  if (!ack) return first.send(std::unexpected(std::move(ack.error().text)));
  if (!*ack)
    return first.send(std::unexpected(std::string("WMI event stream closed before subscription acknowledgement")));
  auto subscribed = subscription_result(**ack);
  const bool ok = subscribed.has_value();
  first.send(std::move(subscribed));
  if (!ok) return;

  while (state.running.load()) {
    auto reply = stream->next(wanted);
    if (stream->cancelled()) return;
    if (!reply) return disconnected(reply.error().text);
    if (!*reply) return;  // the helper ended the stream
    if (auto handled = handle_stream_reply(**reply, sink); !handled) return disconnected(handled.error());
  }
}

// The stream thread: runs the stream, then lets go of the connection and, when this was
// the listener's current stream, marks the listener inactive so that a later start
// subscribes anew.
void run_wmi_event_stream(WmiEventSink sink, privileged::PrivilegedSession session, std::shared_ptr<StreamState> state,
                          std::shared_ptr<AckChannel> channel) {
  {
    AckSender first(channel);
    AckSender second(channel);
    stream_body(sink, session, *state, first, second);
  }
  state->ended.store(true);
  {
    auto& slot = stream_slot();
    std::lock_guard lock(slot.mutex);
    if (slot.stream == state) {
      slot.stream.reset();
      WMI_LISTENER_ACTIVE.exchange(false);
    }
  }
  live_streams.fetch_sub(1);
}

privileged::HelperCallError unavailable(std::string_view what, std::string_view why) {
  return {PrivilegedError{std::string(privileged::PRIVILEGED_HELPER_UNAVAILABLE), fmt::format("{}{}", what, why)}};
}

}  // namespace

privileged::HelperResult<bool> start_wmi_event_listener(
    const std::shared_ptr<privileged::PrivilegedHelperManager>& helper, const WmiEventSink& sink,
    StartOptions options) {
  if (WMI_LISTENER_ACTIVE.load()) return true;
  privileged::PrivilegedHelperManager& manager = *helper;
  auto session = manager.session();
  if (!session) {
    return std::unexpected(privileged::HelperCallError{
        PrivilegedError{std::string(privileged::PRIVILEGED_HELPER_NOT_RUNNING), "MyKestrix service is not running"}});
  }

  auto state = std::make_shared<StreamState>();
  state->manager = helper;
  state->pipe_name = session->pipe_name;
  auto channel = std::make_shared<AckChannel>();
  live_streams.fetch_add(1);
  try {
    std::thread(run_wmi_event_stream, sink, *session, state, channel).detach();
  } catch (const std::system_error& e) {
    live_streams.fetch_sub(1);
    return std::unexpected(unavailable("failed to subscribe to WMI events: ", e.what()));
  }

  auto [outcome, message] = channel->receive(options.subscribe_timeout);
  channel->drop_receiver();
  switch (outcome) {
    case AckChannel::Outcome::TimedOut:
      state->running.store(false);
      return std::unexpected(unavailable("timed out subscribing to WMI events: ", "timed out waiting on channel"));
    case AckChannel::Outcome::Closed:
      state->running.store(false);
      return std::unexpected(
          unavailable("timed out subscribing to WMI events: ", "channel is empty and sending half is closed"));
    case AckChannel::Outcome::Received:
      if (!message) {
        state->running.store(false);
        return std::unexpected(unavailable("failed to subscribe to WMI events: ", message.error()));
      }
      break;
  }

  auto reply = manager.request(request::StartWmiEventListener{});
  if (!reply) {
    state->running.store(false);
    sink(wmi_error_event(reply.error().code));
    return std::unexpected(privileged::HelperCallError{std::move(reply.error())});
  }
  auto started = privileged::expect_bool_response(*reply);
  if (!started || !*started) {
    state->running.store(false);
    if (!started) return std::unexpected(std::move(started.error()));
    return false;
  }

  WMI_LISTENER_ACTIVE.exchange(true);
  auto& slot = stream_slot();
  std::lock_guard lock(slot.mutex);
  // A stream that a concurrent start put here would otherwise deliver every event twice.
  if (slot.stream && slot.stream != state) slot.stream->running.store(false);
  slot.stream = state;
  if (state->ended.load()) {
    // The stream ended before it was recorded; its end could not clear the flag.
    slot.stream.reset();
    WMI_LISTENER_ACTIVE.exchange(false);
  }
  return true;
}

privileged::HelperResult<void> stop_wmi_event_listener(privileged::PrivilegedHelperManager& manager,
                                                       const WmiEventSink& sink) {
  WMI_LISTENER_ACTIVE.exchange(false);
  {
    auto& slot = stream_slot();
    std::lock_guard lock(slot.mutex);
    if (auto stream = std::exchange(slot.stream, nullptr)) stream->running.store(false);
  }
  privileged::HelperResult<void> result;
  auto reply = manager.request(request::StopWmiEventListener{});
  if (!reply) {
    result = std::unexpected(privileged::HelperCallError{std::move(reply.error())});
  } else if (auto stopped = privileged::expect_bool_response(*reply); !stopped) {
    result = std::unexpected(std::move(stopped.error()));
  }
  sink(wmi_close_event());
  return result;
}

bool close_wmi_event_stream(std::chrono::milliseconds wait) {
  WMI_LISTENER_ACTIVE.exchange(false);
  std::shared_ptr<StreamState> stream;
  {
    auto& slot = stream_slot();
    std::lock_guard lock(slot.mutex);
    stream = std::exchange(slot.stream, nullptr);
  }
  if (!stream) return true;
  stream->running.store(false);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!stream->ended.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return stream->ended.load();
}

bool wmi_listener_active() { return WMI_LISTENER_ACTIVE.load(); }
bool wmi_stream_running() { return live_streams.load() > 0; }

}  // namespace mykestrix::wmi
