#pragma once
// What crosses the privileged helper's pipe: the request line (PrivilegedEnvelope: the session
// token and one PrivilegedRequest), the reply line (PrivilegedResponse), and the application's own
// PrivilegedError for failures to start, reach or use the helper (which never crosses the pipe).
// The alternatives of each variant are in declaration order: that order is the kind's index, which
// orders the tag list of the unknown-kind message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "json/value.h"

namespace mykestrix::privileged {

namespace request {
struct Ping {};
struct Shutdown {};
struct GetSystemStats {};
struct GetRawHardwareReport {};
struct SubscribeWmiEvents {};
struct StartWmiEventListener {};
struct StopWmiEventListener {};
struct StartKeyMonitor {};
struct StopKeyMonitor {};
struct GetKeyStatus {};
struct ApplyDns {
  std::string provider_id;
  std::string primary;
  std::string secondary;
};
struct FlushDns {};
struct InstallDriverPackage {
  std::string package_path;
  bool allow_interactive = false;
};
struct InstallDrivers {
  std::string directory_path;
};
struct RestoreDriver {
  std::string inf_path;
};
struct RestoreDriversFromFolder {
  std::string folder_path;
};
struct EnableSystemRestore {};
struct CreateRestorePoint {
  std::string description;
};
struct RestoreRestorePoint {
  std::uint32_t sequence_number = 0;
};
struct DeleteAllRestorePoint {};
struct RunSystemUtility {
  std::string command_id;
};
struct ScheduleMemoryDiagnostic {};
struct KillProcess {
  std::uint32_t pid = 0;
};
struct ApplyGameBoostTweak {
  std::string tweak_id;
};
struct RevertGameBoostTweak {
  std::string tweak_id;
};
struct RevertAllGameBoostTweaks {};
}  // namespace request

using PrivilegedRequest =
    std::variant<request::Ping, request::Shutdown, request::GetSystemStats, request::GetRawHardwareReport,
                 request::SubscribeWmiEvents, request::StartWmiEventListener, request::StopWmiEventListener,
                 request::StartKeyMonitor, request::StopKeyMonitor, request::GetKeyStatus, request::ApplyDns,
                 request::FlushDns, request::InstallDriverPackage, request::InstallDrivers, request::RestoreDriver,
                 request::RestoreDriversFromFolder, request::EnableSystemRestore, request::CreateRestorePoint,
                 request::RestoreRestorePoint, request::DeleteAllRestorePoint, request::RunSystemUtility,
                 request::ScheduleMemoryDiagnostic, request::KillProcess, request::ApplyGameBoostTweak,
                 request::RevertGameBoostTweak, request::RevertAllGameBoostTweaks>;

inline constexpr std::size_t kRequestKindCount = std::variant_size_v<PrivilegedRequest>;

// The "type" tag ("kill_process") and the kind's name ("KillProcess").
std::string_view request_tag(const PrivilegedRequest& request);
std::string_view request_kind_name(const PrivilegedRequest& request);

struct PrivilegedEnvelope {
  std::string token;
  PrivilegedRequest request;
};

namespace response {
struct Ok {};
struct Bool {
  bool value = false;
};
struct Text {
  std::string value;
};
struct Json {
  json::Value value;
};
struct Error {
  std::string code;
  std::string message;
};
}  // namespace response

using PrivilegedResponse = std::variant<response::Ok, response::Bool, response::Text, response::Json, response::Error>;

// Codes of error replies and of PrivilegedError.
inline constexpr std::string_view PRIVILEGED_HELPER_NOT_RUNNING = "PRIVILEGED_HELPER_NOT_RUNNING";
inline constexpr std::string_view PRIVILEGED_HELPER_STARTING = "PRIVILEGED_HELPER_STARTING";
inline constexpr std::string_view PRIVILEGED_HELPER_UNAVAILABLE = "PRIVILEGED_HELPER_UNAVAILABLE";
inline constexpr std::string_view PRIVILEGED_HELPER_DENIED = "PRIVILEGED_HELPER_DENIED";
inline constexpr std::string_view PRIVILEGED_OPERATION_FAILED = "PRIVILEGED_OPERATION_FAILED";
inline constexpr std::string_view PRIVILEGED_OPERATION_UNSUPPORTED = "PRIVILEGED_OPERATION_UNSUPPORTED";

struct PrivilegedError {
  std::string code;
  std::string message;
  // "{code}: {message}", the answer text of a command that failed with it.
  std::string to_string() const { return code + ": " + message; }
};

// Debug forms embedded in messages: Ok, Bool { value: true }, Text { value: "…" },
// Json { value: Object {…} }, Error { code: "…", message: "…" }; PrivilegedError { code: "…", message: "…" }.
std::string debug_response(const PrivilegedResponse& response);
std::string debug_error(const PrivilegedError& error);

}  // namespace mykestrix::privileged
