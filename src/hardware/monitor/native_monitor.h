#pragma once
// The process's one monitor handle and the blocking works that call the library with it.
// Every work takes the handle's call lock before its first native call and keeps it until its
// last one has returned, so native calls on the handle run strictly one at a time, even when
// a caller gave up waiting. The handle is released (DestroyHardwareMonitor) when the last
// reference to its NativeMonitor goes, which a running work holds.
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "hardware/monitor/key_status.h"
#include "hardware/monitor/monitor_library.h"
#include "error/app_error.h"

namespace mykestrix::hardware::monitor {

inline constexpr std::size_t kReportBufferSize = 131072;
inline constexpr std::size_t kKeyStatusBufferSize = 512;

class NativeMonitor {
 public:
  NativeMonitor(HardwareMonitorLibrary library, void* handle) : library_(std::move(library)), handle_(handle) {}
  NativeMonitor(const NativeMonitor&) = delete;
  NativeMonitor& operator=(const NativeMonitor&) = delete;
  ~NativeMonitor() { release_monitor_handle(library_, handle_); }

  const HardwareMonitorLibrary& library() const { return library_; }

  // The handle, for the caller that holds the call lock.
  class Locked {
   public:
    explicit Locked(NativeMonitor& monitor) : monitor_(monitor), lock_(monitor.call_lock_) {}
    void* handle() const { return monitor_.handle_; }
    const HardwareMonitorLibrary& library() const { return monitor_.library_; }

   private:
    NativeMonitor& monitor_;
    std::lock_guard<std::mutex> lock_;
  };

 private:
  HardwareMonitorLibrary library_;
  void* handle_;
  std::mutex call_lock_;
};

// Blocking: calls CreateHardwareMonitor when the library loaded; a null handle (or a library
// that did not load) fails with StateUnavailable "CreateHardwareMonitor returned a null pointer".
AppResult<std::shared_ptr<NativeMonitor>> create_hardware_monitor(const MonitorLibraryOutcome& library);

// The blocking works, each under the call lock.
// UpdateHardwareMonitor, then GetReport into a 131,072-byte buffer; the text before the first
// NUL with invalid UTF-8 replaced.
std::string read_hardware_report(NativeMonitor& monitor);
// GetKeyStatus (or the fixed stand-in text when the library lacks it) into a 512-byte buffer,
// read as KeyStatusPayload. Fails with "key status was not null-terminated" or
// "failed to parse key status: {reason}".
std::expected<KeyStatusPayload, std::string> read_key_status(NativeMonitor& monitor);
// SetWmiEventCallback with on_wmi_event, then StartWmiEventListener; false when either is
// missing or refuses.
bool call_start_wmi_event_listener(NativeMonitor& monitor);
void call_stop_wmi_event_listener(NativeMonitor& monitor);
void call_start_key_monitor(NativeMonitor& monitor);
void call_stop_key_monitor(NativeMonitor& monitor);

}  // namespace mykestrix::hardware::monitor
