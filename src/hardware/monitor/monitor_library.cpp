#include "hardware/monitor/monitor_library.h"

#include <fmt/format.h>

#include "hardware/monitor/runtime_folder.h"
#include "platform/environment.h"
#include "platform/file_security.h"
#include "text/utf8_path.h"

namespace mykestrix::hardware::monitor {

namespace fs = std::filesystem;

namespace {

// The system's text for a load failure: its message without trailing white space, then the
// Win32 code as an HRESULT.
std::string load_error_text(const platform::SysError& error) {
  std::string message = error.message;
  while (!message.empty() &&
         (message.back() == ' ' || message.back() == '\n' || message.back() == '\r' || message.back() == '\t')) {
    message.pop_back();
  }
  const std::string hresult = fmt::format("0x8007{:04X}", error.code & 0xFFFFu);
  return message.empty() ? hresult : message + " (" + hresult + ")";
}

// Why code from this place must not be loaded into an elevated process, or nothing.
std::optional<std::string> untrusted_reason(const fs::path& folder, const fs::path& wrapper) {
  if (!folder.is_absolute()) return "the runtime folder is relative, so it depends on the current folder";
  if (auto writable = platform::writable_by_other_users(folder); writable && *writable) {
    return "the runtime folder can be changed by other users";
  }
  if (auto writable = platform::writable_by_other_users(wrapper); writable && *writable) {
    return "the wrapper file can be changed by other users";
  }
  return std::nullopt;
}

}  // namespace

MonitorLibraryOutcome load_monitor_wrapper_from(const fs::path& folder) {
  // The wrapper, and whatever the helper starts later, find the runtime through this variable.
  platform::set_env("MYKESTRIX_HWMON_DIR", text::path_to_utf8(folder));
  const fs::path wrapper = folder / kWrapperFileName;
  const std::string failed = "failed to load hardware monitor wrapper " + text::path_to_utf8(wrapper) + ": ";
  if (auto reason = untrusted_reason(folder, wrapper)) return std::unexpected(failed + *reason);

  auto opened = platform::DynamicLibrary::open(wrapper);
  if (!opened) return std::unexpected(failed + load_error_text(opened.error()));

  HardwareMonitorLibrary library;
  auto module = std::make_shared<const platform::DynamicLibrary>(std::move(*opened));
  const platform::ExportBinding table[] = {
      platform::required_export("CreateHardwareMonitor", library.create_hardware_monitor),
      platform::required_export("UpdateHardwareMonitor", library.update_hardware_monitor),
      platform::required_export("GetReport", library.get_report),
      platform::optional_export("DestroyHardwareMonitor", library.destroy_hardware_monitor),
      platform::optional_export("StartWmiEventListener", library.start_wmi_event_listener),
      platform::optional_export("StopWmiEventListener", library.stop_wmi_event_listener),
      platform::optional_export("SetWmiEventCallback", library.set_wmi_event_callback),
      platform::optional_export("StartKeyMonitor", library.start_key_monitor),
      platform::optional_export("StopKeyMonitor", library.stop_key_monitor),
      platform::optional_export("GetKeyStatus", library.get_key_status),
  };
  auto bound = module->bind(table);
  if (!bound) {
    return std::unexpected("missing hardware monitor export: " + bound.error().name);
  }
  library.module = std::move(module);
  library.missing_optional = std::move(bound->missing_optional);
  return library;
}

MonitorLibraryOutcome load_monitor_wrapper() {
  return load_monitor_wrapper_from(resolve_runtime_folder(current_runtime_folder_inputs()));
}

const MonitorLibraryOutcome& hardware_monitor_library() {
  // Never destroyed, so the library is never unloaded while threads it started may still run.
  static const MonitorLibraryOutcome* const outcome = new MonitorLibraryOutcome(load_monitor_wrapper());
  return *outcome;
}

void release_monitor_handle(const HardwareMonitorLibrary& library, void* handle) {
  if (library.destroy_hardware_monitor != nullptr && handle != nullptr) library.destroy_hardware_monitor(handle);
}

}  // namespace mykestrix::hardware::monitor
