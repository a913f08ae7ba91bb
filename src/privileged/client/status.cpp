#include "privileged/client/status.h"

namespace mykestrix::privileged {

std::string_view state_json_name(PrivilegedHelperState state) {
  switch (state) {
    case PrivilegedHelperState::Unavailable:
      return "unavailable";
    case PrivilegedHelperState::Stopped:
      return "stopped";
    case PrivilegedHelperState::Starting:
      return "starting";
    case PrivilegedHelperState::Ready:
      return "ready";
    case PrivilegedHelperState::Denied:
      return "denied";
    case PrivilegedHelperState::Error:
      return "error";
  }
  return "error";
}

std::string_view state_debug_name(PrivilegedHelperState state) {
  switch (state) {
    case PrivilegedHelperState::Unavailable:
      return "Unavailable";
    case PrivilegedHelperState::Stopped:
      return "Stopped";
    case PrivilegedHelperState::Starting:
      return "Starting";
    case PrivilegedHelperState::Ready:
      return "Ready";
    case PrivilegedHelperState::Denied:
      return "Denied";
    case PrivilegedHelperState::Error:
      return "Error";
  }
  return "Error";
}

nlohmann::ordered_json serialize_privileged_helper_status(const PrivilegedHelperStatus& status) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["status"] = std::string(state_json_name(status.status));
  out["error_code"] = status.error_code ? nlohmann::ordered_json(*status.error_code) : nlohmann::ordered_json(nullptr);
  out["message"] = status.message ? nlohmann::ordered_json(*status.message) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace mykestrix::privileged
