#pragma once
// How a command's outcome becomes the page's answer: a value as JSON; an AppError as its
// display text; a failure text as itself. (A helper request's failures are answered by
// privileged/client/helper_answers.h.)
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "error/app_error.h"
#include "platform/shell/invoke.h"

namespace mykestrix::commands {

// A record written with kept member order, answered in that order.
nlohmann::ordered_json to_answer(const nlohmann::ordered_json& value);

void answer(const shell::Invoke& call, const AppResult<nlohmann::json>& result);
void answer(const shell::Invoke& call, const std::expected<nlohmann::json, std::string>& result);

// Reads one argument; on failure answers the shell's input error and gives nullopt.
template <class T>
std::optional<T> take_arg(const shell::Invoke& call, std::string_view key) {
  auto value = call.arg<T>(key);
  if (!value) {
    call.reject(value.error());
    return std::nullopt;
  }
  return std::move(*value);
}

// Takes a shared state under `key`; on failure answers the lookup's error and gives null.
template <class T>
std::shared_ptr<T> take_state(const shell::Invoke& call, std::string_view key, std::string_view type_name) {
  auto value = call.state<T>(key, type_name);
  if (!value) {
    call.reject(value.error());
    return nullptr;
  }
  return *value;
}

}  // namespace mykestrix::commands
