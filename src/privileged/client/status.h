#pragma once
// The helper's state as the pages see it.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mykestrix::privileged {

enum class PrivilegedHelperState { Unavailable, Stopped, Starting, Ready, Denied, Error };

// "unavailable", "stopped", ...: the JSON form.
std::string_view state_json_name(PrivilegedHelperState state);
// "Unavailable", "Stopped", ...: the form of log lines.
std::string_view state_debug_name(PrivilegedHelperState state);

struct PrivilegedHelperStatus {
  PrivilegedHelperState status = PrivilegedHelperState::Stopped;
  std::optional<std::string> error_code;
  std::optional<std::string> message;
  bool operator==(const PrivilegedHelperStatus&) const = default;

  static PrivilegedHelperStatus of(PrivilegedHelperState state) { return {state, std::nullopt, std::nullopt}; }
};

// {"status", "error_code", "message"} in this order; absent values are null.
nlohmann::ordered_json serialize_privileged_helper_status(const PrivilegedHelperStatus& status);

}  // namespace mykestrix::privileged
