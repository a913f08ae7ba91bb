#include "platform/shell/invoke.h"

#include <atomic>

#include <fmt/format.h>

namespace mykestrix::shell {

struct Responder::Shared {
  std::string command;
  Deliver deliver;
  std::atomic<bool> answered{false};

  bool answer(bool ok, nlohmann::ordered_json value) {
    if (answered.exchange(true)) return false;
    if (deliver) deliver(ok, std::move(value));
    return true;
  }
  ~Shared() {
    // The last copy of an unanswered call went away: the page must not wait forever.
    if (!answered.load()) answer(false, nlohmann::ordered_json(dropped_answer_text(command)));
  }
};

Responder::Responder(std::string command, Deliver deliver) : shared_(std::make_shared<Shared>()) {
  shared_->command = std::move(command);
  shared_->deliver = std::move(deliver);
}

bool Responder::resolve(nlohmann::ordered_json value) const {
  return shared_ && shared_->answer(true, std::move(value));
}
bool Responder::reject(nlohmann::ordered_json value) const {
  return shared_ && shared_->answer(false, std::move(value));
}
bool Responder::answered() const { return shared_ && shared_->answered.load(); }

std::string dropped_answer_text(std::string_view command) {
  return fmt::format("command {} ended without an answer", command);
}

std::string command_not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

ShellResult CommandTable::add(std::string name, Mode mode, Body body) {
  if (!body) return std::unexpected(fmt::format("command {} has no body", name));
  auto [it, inserted] = entries_.try_emplace(name, Entry{mode, std::move(body)});
  if (!inserted) return std::unexpected(fmt::format("command {} is registered twice", it->first));
  return {};
}

bool CommandTable::contains(std::string_view name) const { return entries_.find(std::string(name)) != entries_.end(); }

bool CommandTable::dispatch(Invoke& call) const {
  auto it = entries_.find(call.command);
  if (it == entries_.end()) return false;
  if (it->second.mode == Mode::Sync) {
    it->second.body(call);
    return true;
  }
  // The task owns its copy of the call; the handle is dropped at once.
  call.app.runtime().spawn([body = it->second.body, task_call = call]() mutable { body(task_call); });
  return true;
}

}  // namespace mykestrix::shell
