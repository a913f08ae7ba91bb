#pragma once
// The hardware-monitor library: loaded once per process from the runtime folder, its three
// required and seven optional entry points resolved into HardwareMonitorLibrary. A failed load
// is kept as its error text and never retried; a loaded library is never unloaded.
//
// The helper runs elevated, so it loads code only from a folder it can trust: the folder must
// be absolute, and neither it nor the wrapper file may be writable by another user. A
// relative or writable candidate is refused with a load error.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/hwmon/exports.h"

namespace mykestrix::hardware::monitor {

struct HardwareMonitorLibrary {
  std::shared_ptr<const platform::DynamicLibrary> module;
  // Required.
  hwmon::CreateHardwareMonitorFn* create_hardware_monitor = nullptr;
  hwmon::UpdateHardwareMonitorFn* update_hardware_monitor = nullptr;
  hwmon::GetReportFn* get_report = nullptr;
  // Optional: null when the library lacks them.
  hwmon::DestroyHardwareMonitorFn* destroy_hardware_monitor = nullptr;
  hwmon::StartWmiEventListenerFn* start_wmi_event_listener = nullptr;
  hwmon::StopWmiEventListenerFn* stop_wmi_event_listener = nullptr;
  hwmon::SetWmiEventCallbackFn* set_wmi_event_callback = nullptr;
  hwmon::StartKeyMonitorFn* start_key_monitor = nullptr;
  hwmon::StopKeyMonitorFn* stop_key_monitor = nullptr;
  hwmon::GetKeyStatusFn* get_key_status = nullptr;
  // Names of the optional entry points that are absent, in table order.
  std::vector<std::string> missing_optional;
};

using MonitorLibraryOutcome = std::expected<HardwareMonitorLibrary, std::string>;

// Loads the wrapper from `folder`: sets MYKESTRIX_HWMON_DIR to the folder, checks it, loads
// <folder>/ManagedxCulmoraHardwareMonitorWrapper.dll and resolves the entry points. Errors:
//   "failed to load hardware monitor wrapper {path}: {reason}"
//   "missing hardware monitor export: {name}" (a required one).
MonitorLibraryOutcome load_monitor_wrapper_from(const std::filesystem::path& folder);

// The once-only load of this process, from the folder resolve_runtime_folder picks.
MonitorLibraryOutcome load_monitor_wrapper();

// The process-wide outcome: the first call loads, concurrent first calls wait for it.
const MonitorLibraryOutcome& hardware_monitor_library();

// Calls DestroyHardwareMonitor with the handle when the library has it; otherwise the handle
// is simply forgotten.
void release_monitor_handle(const HardwareMonitorLibrary& library, void* handle);

}  // namespace mykestrix::hardware::monitor
