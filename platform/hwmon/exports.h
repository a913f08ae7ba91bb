#pragma once
// The C entry points of the hardware-monitor library (the file
// ManagedxCulmoraHardwareMonitorWrapper.dll of the product's hwmon runtime folder).
// The helper loads the library at run time and looks these names up; this header gives the
// exact signatures as function types so that its symbol table and ours cannot drift apart.
//
// A handle is the opaque pointer CreateHardwareMonitor answers (null on failure). Every
// other entry point accepts only a handle from CreateHardwareMonitor that has not been
// destroyed; a null or unknown handle makes the call do nothing (and answer false).
// Text buffers receive NUL-terminated UTF-8 text of at most `size - 1` bytes.
#include <cstdint>

namespace mykestrix::hwmon {

using WmiEventCallback = void(const char* event_text);

using CreateHardwareMonitorFn = void*();
using UpdateHardwareMonitorFn = void(void* handle);
using GetReportFn = void(void* handle, char* buffer, std::int32_t size);
using DestroyHardwareMonitorFn = void(void* handle);
using StartWmiEventListenerFn = bool(void* handle);
using StopWmiEventListenerFn = void(void* handle);
using SetWmiEventCallbackFn = bool(void* handle, WmiEventCallback* callback);
using StartKeyMonitorFn = void(void* handle);
using StopKeyMonitorFn = void(void* handle);
using GetKeyStatusFn = void(void* handle, char* buffer, std::int32_t size);

// The file name the helper loads from the runtime folder.
inline constexpr const char* kWrapperFileName = "ManagedxCulmoraHardwareMonitorWrapper.dll";

}  // namespace mykestrix::hwmon
