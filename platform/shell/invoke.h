#pragma once
// One call of a page, as the core hands it to the invoke handler or a plugin, and the
// answer-once responder.
//
// A call is answered exactly once: the first resolve()/reject() counts, later ones are
// ignored. The responder is shared by copies of the call; when the last copy goes away
// unanswered, the page gets the error "command {name} ended without an answer" instead of
// waiting forever. Answers may be given from any thread.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/shell/app.h"
#include "platform/shell/args.h"
#include "platform/shell/state.h"

namespace mykestrix::shell {

class Responder {
 public:
  // Answers keep the member order they were built with, so records reach the page in their
  // declared order.
  using Deliver = std::function<void(bool ok, nlohmann::ordered_json value)>;
  Responder() = default;
  Responder(std::string command, Deliver deliver);
  // True for the first answer; false when the call was answered before.
  bool resolve(nlohmann::ordered_json value) const;
  bool reject(nlohmann::ordered_json value) const;
  bool answered() const;
  bool valid() const { return shared_ != nullptr; }

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

std::string dropped_answer_text(std::string_view command);
std::string command_not_found_text(std::string_view command);

struct Invoke {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;
  App app;
  Responder responder;

  template <class T>
  std::expected<T, std::string> arg(std::string_view key) const {
    return read_arg<T>(args, command, key);
  }
  // A managed state, injected under the parameter name `key`; `type_name` names the type in
  // the error text.
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> state(std::string_view key, std::string_view type_name) const {
    auto value = app.try_state<T>();
    if (!value) return std::unexpected(state_not_managed_text(type_name, key, command));
    return value;
  }
  std::optional<Window> window() const { return app.get_window(window_label); }
  bool resolve(nlohmann::ordered_json value) const { return responder.resolve(std::move(value)); }
  bool reject(nlohmann::ordered_json value) const { return responder.reject(std::move(value)); }
};

// Commands registered by name. A synchronous command runs on the delivering (main)
// thread; an asynchronous one runs as a task of the runtime, started and forgotten.
class CommandTable {
 public:
  enum class Mode { Sync, Async };
  using Body = std::function<void(Invoke&)>;
  // Fails for a name registered before.
  ShellResult add(std::string name, Mode mode, Body body);
  // True when the name is in the table (the call is then answered, or will be by its task);
  // false otherwise (the call is left unanswered for the core's not-found answer).
  bool dispatch(Invoke& call) const;
  bool contains(std::string_view name) const;

 private:
  struct Entry {
    Mode mode;
    Body body;
  };
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace mykestrix::shell
