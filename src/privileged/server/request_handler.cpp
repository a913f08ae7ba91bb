#include "privileged/server/request_handler.h"

#include <chrono>
#include <variant>

#include "hardware/monitor/native_monitor.h"
#include "privileged/server/game_boost_operations.h"
#include "privileged/server/dns_operations.h"
#include "privileged/server/driver_operations.h"
#include "privileged/server/responses.h"
#include "privileged/server/restore_point_operations.h"
#include "privileged/server/utility_operations.h"
#include "privileged/server/stats_encoding.h"

namespace mykestrix::privileged {

namespace {

using namespace std::chrono_literals;
using hardware::monitor::MonitorHolder;
using hardware::monitor::NativeMonitor;
using hardware::monitor::run_monitor_call;

// The blocking works that answer nothing, as a value the timed call can carry.
struct Done {};

template <typename Fn>
std::function<std::expected<Done, std::string>(NativeMonitor&)> no_answer(Fn call) {
  return [call](NativeMonitor& monitor) -> std::expected<Done, std::string> {
    call(monitor);
    return Done{};
  };
}

AppResult<std::string> read_report(MonitorHolder& monitor, std::string_view label) {
  return run_monitor_call<std::string>(monitor, label, 10000ms,
                                       [](NativeMonitor& m) -> std::expected<std::string, std::string> {
                                         return hardware::monitor::read_hardware_report(m);
                                       });
}

PrivilegedResponse ok_or_error(const AppResult<Done>& outcome) {
  if (!outcome) return operation_failed_response(outcome.error().to_string());
  return response::Ok{};
}

PrivilegedResponse ok_or_error(const std::expected<void, std::string>& outcome) {
  if (!outcome) return operation_failed_response(outcome.error());
  return response::Ok{};
}

PrivilegedResponse text_or_error(std::expected<std::string, std::string> outcome) {
  if (!outcome) return operation_failed_response(std::move(outcome.error()));
  return response::Text{std::move(*outcome)};
}

PrivilegedResponse text_or_error(AppResult<std::string> outcome) {
  if (!outcome) return operation_failed_response(outcome.error().to_string());
  return response::Text{std::move(*outcome)};
}

struct Handler {
  MonitorHolder& monitor;

  PrivilegedResponse operator()(const request::Ping&) const { return response::Ok{}; }
  // The server answers shutdown itself and stops; reaching here it is only acknowledged.
  PrivilegedResponse operator()(const request::Shutdown&) const { return response::Ok{}; }

  PrivilegedResponse operator()(const request::GetSystemStats&) const {
    auto report = read_report(monitor, "system stats hardware report");
    if (!report) return operation_failed_response(report.error().to_string());
    auto value = system_stats_answer(*report);
    if (!value) return operation_failed_response("failed to encode system stats: " + value.error());
    return response::Json{std::move(*value)};
  }

  PrivilegedResponse operator()(const request::GetRawHardwareReport&) const {
    auto report = read_report(monitor, "raw hardware report");
    if (!report) return operation_failed_response(report.error().to_string());
    return response::Text{std::move(*report)};
  }

  PrivilegedResponse operator()(const request::SubscribeWmiEvents&) const { return unsupported_response(); }

  PrivilegedResponse operator()(const request::StartWmiEventListener&) const {
    auto started = run_monitor_call<bool>(monitor, "WMI event listener start", 3000ms,
                                          [](NativeMonitor& m) -> std::expected<bool, std::string> {
                                            return hardware::monitor::call_start_wmi_event_listener(m);
                                          });
    // Every failure, the monitor's creation included, answers false.
    return response::Bool{started.value_or(false)};
  }

  PrivilegedResponse operator()(const request::StopWmiEventListener&) const {
    return ok_or_error(run_monitor_call<Done>(monitor, "WMI event listener stop", 1000ms,
                                              no_answer(hardware::monitor::call_stop_wmi_event_listener)));
  }

  PrivilegedResponse operator()(const request::StartKeyMonitor&) const {
    // Its failures are dropped: the application polls the key state anyway.
    (void)run_monitor_call<Done>(monitor, "key monitor start", 3000ms,
                                 no_answer(hardware::monitor::call_start_key_monitor));
    return response::Ok{};
  }

  PrivilegedResponse operator()(const request::StopKeyMonitor&) const {
    return ok_or_error(run_monitor_call<Done>(monitor, "key monitor stop", 1000ms,
                                              no_answer(hardware::monitor::call_stop_key_monitor)));
  }

  PrivilegedResponse operator()(const request::GetKeyStatus&) const {
    auto status = run_monitor_call<hardware::monitor::KeyStatusPayload>(monitor, "key status", 750ms,
                                                                        hardware::monitor::read_key_status);
    if (!status) return operation_failed_response(status.error().to_string());
    auto value = encode_key_status(std::move(*status));
    if (!value) return operation_failed_response("failed to encode key status: " + value.error());
    return response::Json{std::move(*value)};
  }

  // Restore points, system utilities and process termination run inline, without a limit.
  PrivilegedResponse operator()(const request::EnableSystemRestore&) const {
    return ok_or_error(enable_system_restore());
  }
  PrivilegedResponse operator()(const request::CreateRestorePoint& r) const {
    return ok_or_error(create_restore_point(r.description));
  }
  PrivilegedResponse operator()(const request::RestoreRestorePoint& r) const {
    return ok_or_error(restore_restore_point(r.sequence_number));
  }
  PrivilegedResponse operator()(const request::DeleteAllRestorePoint&) const {
    return ok_or_error(delete_all_restore_points());
  }
  PrivilegedResponse operator()(const request::RunSystemUtility& r) const {
    return text_or_error(run_system_utility(r.command_id));
  }
  PrivilegedResponse operator()(const request::ScheduleMemoryDiagnostic&) const {
    return text_or_error(schedule_memory_diagnostic());
  }
  PrivilegedResponse operator()(const request::ApplyDns& r) const {
    return text_or_error(apply_dns(monitor.runtime(), r.provider_id, r.primary, r.secondary));
  }
  PrivilegedResponse operator()(const request::FlushDns&) const { return text_or_error(flush_dns(monitor.runtime())); }
  PrivilegedResponse operator()(const request::KillProcess& r) const {
    auto killed = kill_process(r.pid);
    if (!killed) return operation_failed_response(killed.error());
    return response::Bool{*killed};
  }

  // Drivers are added with pnputil or a package's setup program, inline, without a limit.
  PrivilegedResponse operator()(const request::InstallDriverPackage& r) const {
    return text_or_error(install_driver_package(r.package_path, r.allow_interactive));
  }
  PrivilegedResponse operator()(const request::InstallDrivers& r) const {
    return text_or_error(install_driver_folder(r.directory_path));
  }
  PrivilegedResponse operator()(const request::RestoreDriver& r) const {
    return text_or_error(install_driver_inf(r.inf_path));
  }
  PrivilegedResponse operator()(const request::RestoreDriversFromFolder& r) const {
    return text_or_error(install_driver_folder(r.folder_path));
  }

  // Game boost runs inline, without a limit; an AppError answers its display text.
  PrivilegedResponse operator()(const request::ApplyGameBoostTweak& r) const {
    return text_or_error(apply_tweak(r.tweak_id));
  }
  PrivilegedResponse operator()(const request::RevertGameBoostTweak& r) const {
    return text_or_error(revert_tweak(r.tweak_id));
  }
  PrivilegedResponse operator()(const request::RevertAllGameBoostTweaks&) const {
    return response::Text{revert_all_tweaks()};
  }
};

}  // namespace

PrivilegedResponse handle_request(PrivilegedRequest request, MonitorHolder& monitor) {
  return std::visit(Handler{monitor}, request);
}

}  // namespace mykestrix::privileged
