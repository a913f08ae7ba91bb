// The library's C entry points. Each one re-reads the profile's settings, notes itself in the
// call log, misbehaves as configured (block, delay, fail) and then does its work. Nothing
// thrown inside ever crosses into the caller.
//
// Build variants for the helper's tests, chosen by compile definitions:
//   MYKESTRIX_HWMON_NO_KEY_STATUS  leaves out GetKeyStatus (an optional entry point);
//   MYKESTRIX_HWMON_NO_REPORT      leaves out GetReport (a required one);
//   MYKESTRIX_HWMON_BLOCKING       makes every call but DestroyHardwareMonitor wait for the
//                                  release file unless config.json says otherwise.
#include <algorithm>
#include <array>
#include <memory>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "hwmon_export.h"
#include "platform/hwmon/exports.h"
#include "platform/hwmon/monitor.h"

namespace mykestrix::hwmon {
namespace {

#ifdef MYKESTRIX_HWMON_BLOCKING
constexpr bool kBlockByDefault = true;
#else
constexpr bool kBlockByDefault = false;
#endif

// The live handles. Trivially destructible on purpose: a call racing the process's exit, or a
// helper whose own exit code destroys its monitor late, still finds a valid table.
constexpr std::size_t kMaxHandles = 64;

struct Registry {
  std::mutex mutex;
  std::array<Monitor*, kMaxHandles> live{};

  bool add(Monitor* monitor) {
    std::lock_guard lock(mutex);
    auto slot = std::find(live.begin(), live.end(), nullptr);
    if (slot == live.end()) return false;
    *slot = monitor;
    return true;
  }
  void remove(Monitor* monitor) {
    std::lock_guard lock(mutex);
    std::replace(live.begin(), live.end(), monitor, static_cast<Monitor*>(nullptr));
  }
  bool contains(Monitor* monitor) {
    std::lock_guard lock(mutex);
    return std::find(live.begin(), live.end(), monitor) != live.end();
  }
};

Registry g_registry;

Monitor* find_monitor(void* handle) {
  if (handle == nullptr) return nullptr;
  auto* monitor = static_cast<Monitor*>(handle);
  return g_registry.contains(monitor) ? monitor : nullptr;
}

// Waits as the entry point's settings say: for the release file, then the delay.
void misbehave(const HwmonConfig& config, const CallBehaviour& behaviour) {
  if (behaviour.block) {
    std::error_code ec;
    while (config.release_file.empty() || !std::filesystem::exists(config.release_file, ec)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (behaviour.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.delay_ms));
}

// Runs `body(monitor, behaviour)` for a known handle, with the settings reloaded, the call
// logged and the configured misbehaviour applied first. Unknown handles get `fallback`.
template <class Result, class Body>
Result call(const char* name, void* handle, Result fallback, Body body) {
  try {
    Monitor* monitor = find_monitor(handle);
    if (monitor == nullptr) return fallback;
    monitor->reload_config();
    const HwmonConfig config = monitor->config();
    const CallBehaviour behaviour = config.behaviour(name);
    log_call(config, std::string(name) + " begin");
    misbehave(config, behaviour);
    Result result = body(*monitor, behaviour);
    log_call(config, std::string(name) + " end");
    return result;
  } catch (...) {
    return fallback;
  }
}

// Writes text into the caller's buffer: at most size - 1 bytes and a NUL. With write_bytes
// set, writes exactly that many bytes of the text (repeated) and no NUL, past `size` if so
// configured: the overrun the helper must survive.
void write_text(const std::string& text, char* buffer, std::int32_t size, const CallBehaviour& behaviour) {
  if (buffer == nullptr) return;
  if (behaviour.write_bytes) {
    const std::string fill = text.empty() ? std::string("x") : text;
    for (long long i = 0; i < *behaviour.write_bytes; ++i) {
      char c = fill[static_cast<std::size_t>(i) % fill.size()];
      buffer[i] = c == '\0' ? 'x' : c;
    }
    return;
  }
  if (size <= 0) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace
}  // namespace mykestrix::hwmon

using mykestrix::hwmon::CallBehaviour;
using mykestrix::hwmon::Monitor;

MYKESTRIX_HWMON_EXPORT void* CreateHardwareMonitor() {
  using namespace mykestrix::hwmon;
  try {
    auto config = load_config(profile_hwmon_folder(), kBlockByDefault);
    if (!config) {
      // Without readable settings there is no call log to name; the handle is simply null.
      return nullptr;
    }
    const CallBehaviour behaviour = config->behaviour("CreateHardwareMonitor");
    log_call(*config, "CreateHardwareMonitor begin");
    misbehave(*config, behaviour);
    if (behaviour.fail) {
      log_call(*config, "CreateHardwareMonitor end");
      return nullptr;
    }
    auto monitor = std::make_unique<Monitor>(*config);
    const bool registered = g_registry.add(monitor.get());
    log_call(*config, "CreateHardwareMonitor end");
    return registered ? monitor.release() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

MYKESTRIX_HWMON_EXPORT void UpdateHardwareMonitor(void* handle) {
  mykestrix::hwmon::call("UpdateHardwareMonitor", handle, 0, [](Monitor& m, const CallBehaviour& b) {
    if (!b.fail) m.update();
    return 0;
  });
}

#ifndef MYKESTRIX_HWMON_NO_REPORT
MYKESTRIX_HWMON_EXPORT void GetReport(void* handle, char* buffer, std::int32_t size) {
  mykestrix::hwmon::call("GetReport", handle, 0, [&](Monitor& m, const CallBehaviour& b) {
    mykestrix::hwmon::write_text(b.fail ? std::string() : b.text ? *b.text : m.report(), buffer, size, b);
    return 0;
  });
}
#endif

MYKESTRIX_HWMON_EXPORT void DestroyHardwareMonitor(void* handle) {
  using namespace mykestrix::hwmon;
  try {
    Monitor* monitor = find_monitor(handle);
    if (monitor == nullptr) return;
    const HwmonConfig config = monitor->config();
    log_call(config, "DestroyHardwareMonitor begin");
    // Only the delay applies: a destroy that failed or blocked would leak the handle.
    CallBehaviour behaviour = config.behaviour("DestroyHardwareMonitor");
    behaviour.block = false;
    misbehave(config, behaviour);
    g_registry.remove(monitor);
    monitor->shutdown();
    delete monitor;
    log_call(config, "DestroyHardwareMonitor end");
  } catch (...) {}
}

MYKESTRIX_HWMON_EXPORT bool StartWmiEventListener(void* handle) {
  return mykestrix::hwmon::call("StartWmiEventListener", handle, false,
                                [](Monitor& m, const CallBehaviour& b) { return !b.fail && m.start_listener(); });
}

MYKESTRIX_HWMON_EXPORT void StopWmiEventListener(void* handle) {
  mykestrix::hwmon::call("StopWmiEventListener", handle, 0, [](Monitor& m, const CallBehaviour& b) {
    if (!b.fail) m.stop_listener();
    return 0;
  });
}

MYKESTRIX_HWMON_EXPORT bool SetWmiEventCallback(void* handle, mykestrix::hwmon::WmiEventCallback* callback) {
  return mykestrix::hwmon::call("SetWmiEventCallback", handle, false, [&](Monitor& m, const CallBehaviour& b) {
    return !b.fail && m.set_callback(callback);
  });
}

MYKESTRIX_HWMON_EXPORT void StartKeyMonitor(void* handle) {
  mykestrix::hwmon::call("StartKeyMonitor", handle, 0, [](Monitor& m, const CallBehaviour& b) {
    if (!b.fail) m.start_key_monitor();
    return 0;
  });
}

MYKESTRIX_HWMON_EXPORT void StopKeyMonitor(void* handle) {
  mykestrix::hwmon::call("StopKeyMonitor", handle, 0, [](Monitor& m, const CallBehaviour& b) {
    if (!b.fail) m.stop_key_monitor();
    return 0;
  });
}

#ifndef MYKESTRIX_HWMON_NO_KEY_STATUS
MYKESTRIX_HWMON_EXPORT void GetKeyStatus(void* handle, char* buffer, std::int32_t size) {
  mykestrix::hwmon::call("GetKeyStatus", handle, 0, [&](Monitor& m, const CallBehaviour& b) {
    mykestrix::hwmon::write_text(b.fail ? std::string() : b.text ? *b.text : m.key_status(), buffer, size, b);
    return 0;
  });
}
#endif

// A library unloaded (or a process ending) with handles still alive: stop their event
// threads so none runs on into unmapped code. The handles themselves are left as they are.
MYKESTRIX_HWMON_ON_UNLOAD static void stop_live_monitors() {
  auto& r = mykestrix::hwmon::g_registry;
  std::lock_guard lock(r.mutex);
  for (Monitor* monitor : r.live) {
    if (monitor != nullptr) monitor->shutdown();
  }
}
