#include "wmi/events/key_status.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <variant>

#include "json/fields.h"
#include "json/reader.h"
#include "json/typed.h"
#include "json/writer.h"
#include "platform/log/log.h"
#include "privileged/client/reply_checks.h"
#include "wmi/events/event_listener.h"

namespace mykestrix::wmi {
namespace {

using privileged::PrivilegedResponse;
namespace request = privileged::request;
namespace response = privileged::response;

std::atomic<bool> KEY_MONITOR_ACTIVE{false};
std::atomic<std::uint64_t> monitor_generation{0};
std::atomic<std::size_t> poll_tasks{0};

constexpr std::size_t kFieldCount = 3;

std::expected<KeyStatusPayload, json::Error> read_fields(const json::Node& caps, const json::Node& num,
                                                         const json::Node& stamp) {
  KeyStatusPayload payload;
  auto c = json::read_bool(caps);
  if (!c) return std::unexpected(c.error());
  auto n = json::read_bool(num);
  if (!n) return std::unexpected(n.error());
  auto t = json::read_string(stamp);
  if (!t) return std::unexpected(t.error());
  payload.caps_lock = *c;
  payload.num_lock = *n;
  payload.timestamp = std::move(*t);
  return payload;
}

std::expected<KeyStatusPayload, json::Error> read_payload(const json::Node& node) {
  if (node.kind == json::Value::Kind::Array) {
    const auto& e = node.elements;
    if (e.size() < kFieldCount)
      return std::unexpected(json::invalid_length(e.size(), "struct KeyStatusPayload with 3 elements", node.end));
    if (e.size() > kFieldCount)
      return std::unexpected(json::invalid_length(e.size(), "fewer elements in array", node.end));
    return read_fields(e[0], e[1], e[2]);
  }
  auto fields = json::Fields::of(node, {"caps_lock", "num_lock", "timestamp"}, "struct KeyStatusPayload");
  if (!fields) return std::unexpected(fields.error());
  auto caps = fields->require("caps_lock");
  if (!caps) return std::unexpected(caps.error());
  auto num = fields->require("num_lock");
  if (!num) return std::unexpected(num.error());
  auto stamp = fields->require("timestamp");
  if (!stamp) return std::unexpected(stamp.error());
  return read_fields(**caps, **num, **stamp);
}

// A json reply that is no key-status payload.
privileged::HelperCallError invalid_json(const json::Error& error) {
  return {AppError::json("invalid MyKestrix service JSON response", ErrorSource::text(error.message))};
}

struct PollTask {
  std::shared_ptr<privileged::PrivilegedHelperManager> manager;
  WmiEventSink sink;
  shell::CommandTaskRuntime* runtime = nullptr;
  std::uint64_t generation = 0;
  std::optional<KeyStatusPayload> previous;
};

void poll_key_status(const std::shared_ptr<PollTask>& task) {
  if (!KEY_MONITOR_ACTIVE.load() || monitor_generation.load() != task->generation) {
    task->previous.reset();
    poll_tasks.fetch_sub(1);
    return;
  }
  auto reply = task->manager->request(request::GetKeyStatus{});
  if (!reply) {
    log::warn(EVENT_LISTENER_LOG_TARGET,
                     "Key status polling disconnected: " + privileged::debug_error(reply.error()));
    if (reply.error().code == privileged::PRIVILEGED_HELPER_NOT_RUNNING) KEY_MONITOR_ACTIVE.exchange(false);
  } else if (auto payload = parse_key_status(*reply); !payload) {
    log::warn(EVENT_LISTENER_LOG_TARGET, "Key status polling failed: " + payload.error().to_string());
  } else {
    const bool changed = task->previous && (task->previous->caps_lock != payload->caps_lock ||
                                            task->previous->num_lock != payload->num_lock);
    task->previous = *payload;
    // A task replaced while its request ran keeps its last reading to itself.
    if (changed && monitor_generation.load() == task->generation)
      task->sink(key_status_event(payload->caps_lock, payload->num_lock));
  }
  // The pause counts from the end of this cycle, so cycles never overlap.
  task->runtime->spawn_after(KEY_POLL_INTERVAL, [task] { poll_key_status(task); });
}

}  // namespace

nlohmann::ordered_json key_status_json(const KeyStatusPayload& payload) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["caps_lock"] = payload.caps_lock;
  out["num_lock"] = payload.num_lock;
  out["timestamp"] = payload.timestamp;
  return out;
}

privileged::HelperResult<KeyStatusPayload> parse_key_status(const PrivilegedResponse& reply) {
  if (const auto* value = std::get_if<response::Json>(&reply)) {
    auto node = json::parse(json::to_string(value->value));
    if (!node) return std::unexpected(invalid_json(node.error()));
    auto payload = read_payload(*node);
    if (!payload) return std::unexpected(invalid_json(payload.error()));
    return std::move(*payload);
  }
  if (const auto* error = std::get_if<response::Error>(&reply))
    return std::unexpected(privileged::HelperCallError{privileged::PrivilegedError{error->code, error->message}});
  return std::unexpected(privileged::HelperCallError{
      privileged::UnexpectedReply{std::string(privileged::UNEXPECTED_RESPONSE_CONTEXT), reply}});
}

privileged::HelperResult<KeyStatusPayload> get_key_status(privileged::PrivilegedHelperManager& manager) {
  auto reply = manager.request(request::GetKeyStatus{});
  if (!reply) return std::unexpected(privileged::HelperCallError{std::move(reply.error())});
  return parse_key_status(*reply);
}

privileged::HelperResult<void> start_key_monitor(std::shared_ptr<privileged::PrivilegedHelperManager> manager,
                                                 WmiEventSink sink, shell::CommandTaskRuntime& runtime) {
  if (KEY_MONITOR_ACTIVE.load()) return {};
  auto reply = manager->request(request::StartKeyMonitor{});
  if (!reply) {
    sink(key_monitor_error_event(reply.error().code));
    return std::unexpected(privileged::HelperCallError{std::move(reply.error())});
  }
  // Any boolean counts: the helper answers ok, also when its library call failed.
  if (auto accepted = privileged::expect_bool_response(*reply); !accepted) return std::unexpected(accepted.error());
  auto task = std::make_shared<PollTask>();
  {
    // The claim: a start that raced another one, and lost, leaves the winner's task alone;
    // the new generation is in place before the flag turns true, so a task from before a
    // stop sees either the cleared flag or a generation that is no longer its own.
    static std::mutex claim;
    std::lock_guard lock(claim);
    if (KEY_MONITOR_ACTIVE.load()) return {};
    task->generation = monitor_generation.fetch_add(1) + 1;
    KEY_MONITOR_ACTIVE.exchange(true);
  }
  task->manager = std::move(manager);
  task->sink = std::move(sink);
  task->runtime = &runtime;
  poll_tasks.fetch_add(1);
  runtime.spawn([task] { poll_key_status(task); });
  return {};
}

privileged::HelperResult<void> stop_key_monitor(privileged::PrivilegedHelperManager& manager) {
  KEY_MONITOR_ACTIVE.exchange(false);
  auto reply = manager.request(request::StopKeyMonitor{});
  if (!reply) return std::unexpected(privileged::HelperCallError{std::move(reply.error())});
  if (auto stopped = privileged::expect_bool_response(*reply); !stopped) return std::unexpected(stopped.error());
  return {};
}

bool key_monitor_active() { return KEY_MONITOR_ACTIVE.load(); }
std::size_t key_poll_tasks() { return poll_tasks.load(); }

}  // namespace mykestrix::wmi
