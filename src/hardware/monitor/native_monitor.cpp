#include "hardware/monitor/native_monitor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "hardware/monitor/wmi_event_channel.h"
#include "json/utf8.h"

namespace mykestrix::hardware::monitor {

AppResult<std::shared_ptr<NativeMonitor>> create_hardware_monitor(const MonitorLibraryOutcome& library) {
  void* handle = library ? library->create_hardware_monitor() : nullptr;
  if (handle == nullptr)
    return std::unexpected(AppError::state_unavailable("CreateHardwareMonitor returned a null pointer"));
  return std::make_shared<NativeMonitor>(*library, handle);
}

std::string read_hardware_report(NativeMonitor& monitor) {
  // One byte more than offered, so the text ends in a NUL whatever the library wrote.
  std::vector<char> buffer(kReportBufferSize + 1, '\0');
  {
    NativeMonitor::Locked locked(monitor);
    locked.library().update_hardware_monitor(locked.handle());
    locked.library().get_report(locked.handle(), buffer.data(), static_cast<std::int32_t>(kReportBufferSize));
  }
  buffer[kReportBufferSize] = '\0';
  return json::decode_utf8_lossy(std::string_view(buffer.data(), std::strlen(buffer.data())));
}

std::expected<KeyStatusPayload, std::string> read_key_status(NativeMonitor& monitor) {
  std::vector<char> buffer(kKeyStatusBufferSize + 1, '\0');
  {
    NativeMonitor::Locked locked(monitor);
    if (locked.library().get_key_status != nullptr) {
      locked.library().get_key_status(locked.handle(), buffer.data(), static_cast<std::int32_t>(kKeyStatusBufferSize));
    } else {
      std::copy(kFallbackKeyStatus.begin(), kFallbackKeyStatus.end(), buffer.begin());
    }
  }
  const auto nul = std::find(buffer.begin(), buffer.end(), '\0');
  if (nul == buffer.end())
    return std::unexpected(AppError::owned_message("key status was not null-terminated").to_string());
  return parse_key_status(
      json::decode_utf8_lossy(std::string_view(buffer.data(), static_cast<std::size_t>(nul - buffer.begin()))));
}

bool call_start_wmi_event_listener(NativeMonitor& monitor) {
  NativeMonitor::Locked locked(monitor);
  const auto& library = locked.library();
  if (library.set_wmi_event_callback == nullptr || library.start_wmi_event_listener == nullptr) return false;
  // Registered again at every start.
  if (!library.set_wmi_event_callback(locked.handle(), &on_wmi_event)) return false;
  return library.start_wmi_event_listener(locked.handle());
}

void call_stop_wmi_event_listener(NativeMonitor& monitor) {
  NativeMonitor::Locked locked(monitor);
  if (locked.library().stop_wmi_event_listener != nullptr) locked.library().stop_wmi_event_listener(locked.handle());
}

void call_start_key_monitor(NativeMonitor& monitor) {
  NativeMonitor::Locked locked(monitor);
  if (locked.library().start_key_monitor != nullptr) locked.library().start_key_monitor(locked.handle());
}

void call_stop_key_monitor(NativeMonitor& monitor) {
  NativeMonitor::Locked locked(monitor);
  if (locked.library().stop_key_monitor != nullptr) locked.library().stop_key_monitor(locked.handle());
}

}  // namespace mykestrix::hardware::monitor
