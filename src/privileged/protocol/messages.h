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
struct Ping {
  bool operator==(const Ping&) const = default;
};
struct Shutdown {
  bool operator==(const Shutdown&) const = default;
};
struct GetSystemStats {
  bool operator==(const GetSystemStats&) const = default;
};
struct GetRawHardwareReport {
  bool operator==(const GetRawHardwareReport&) const = default;
};
struct SubscribeWmiEvents {
  bool operator==(const SubscribeWmiEvents&) const = default;
};
struct StartWmiEventListener {
  bool operator==(const StartWmiEventListener&) const = default;
};
struct StopWmiEventListener {
  bool operator==(const StopWmiEventListener&) const = default;
};
struct StartKeyMonitor {
  bool operator==(const StartKeyMonitor&) const = default;
};
struct StopKeyMonitor {
  bool operator==(const StopKeyMonitor&) const = default;
};
struct GetKeyStatus {
  bool operator==(const GetKeyStatus&) const = default;
};
struct ApplyDns {
  std::string provider_id;
  std::string primary;
  std::string secondary;
  bool operator==(const ApplyDns&) const = default;
};
struct FlushDns {
  bool operator==(const FlushDns&) const = default;
};
struct InstallDriverPackage {
  std::string package_path;
  bool allow_interactive = false;
  bool operator==(const InstallDriverPackage&) const = default;
};
struct InstallDrivers {
  std::string directory_path;
  bool operator==(const InstallDrivers&) const = default;
};
struct RestoreDriver {
  std::string inf_path;
  bool operator==(const RestoreDriver&) const = default;
};
struct RestoreDriversFromFolder {
  std::string folder_path;
  bool operator==(const RestoreDriversFromFolder&) const = default;
};
struct EnableSystemRestore {
  bool operator==(const EnableSystemRestore&) const = default;
};
struct CreateRestorePoint {
  std::string description;
  bool operator==(const CreateRestorePoint&) const = default;
};
struct RestoreRestorePoint {
  std::uint32_t sequence_number = 0;
  bool operator==(const RestoreRestorePoint&) const = default;
};
struct DeleteAllRestorePoint {
  bool operator==(const DeleteAllRestorePoint&) const = default;
};
struct RunSystemUtility {
  std::string command_id;
  bool operator==(const RunSystemUtility&) const = default;
};
struct ScheduleMemoryDiagnostic {
  bool operator==(const ScheduleMemoryDiagnostic&) const = default;
};
struct KillProcess {
  std::uint32_t pid = 0;
  bool operator==(const KillProcess&) const = default;
};
struct ApplyGameBoostTweak {
  std::string tweak_id;
  bool operator==(const ApplyGameBoostTweak&) const = default;
};
struct RevertGameBoostTweak {
  std::string tweak_id;
  bool operator==(const RevertGameBoostTweak&) const = default;
};
struct RevertAllGameBoostTweaks {
  bool operator==(const RevertAllGameBoostTweaks&) const = default;
};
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
  bool operator==(const PrivilegedEnvelope&) const = default;
};

namespace response {
struct Ok {
  bool operator==(const Ok&) const = default;
};
struct Bool {
  bool value = false;
  bool operator==(const Bool&) const = default;
};
struct Text {
  std::string value;
  bool operator==(const Text&) const = default;
};
struct Json {
  json::Value value;
  bool operator==(const Json&) const = default;
};
struct Error {
  std::string code;
  std::string message;
  bool operator==(const Error&) const = default;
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
  bool operator==(const PrivilegedError&) const = default;
};

// Debug forms embedded in messages: Ok, Bool { value: true }, Text { value: "…" },
// Json { value: Object {…} }, Error { code: "…", message: "…" }; PrivilegedError { code: "…", message: "…" }.
std::string debug_response(const PrivilegedResponse& response);
std::string debug_error(const PrivilegedError& error);

}  // namespace mykestrix::privileged
