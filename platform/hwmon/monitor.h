#pragma once
// One monitor handle of the library: the report source (real sensors or fixture files), the
// key status, and the library's own thread that delivers WMI and key events through the
// registered callback. The entry points serialise nothing themselves: the helper makes one
// call at a time per handle, and the event thread only shares the few fields under `mutex_`.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/hwmon/config.h"
#include "platform/hwmon/exports.h"
#include "platform/hwmon/key_state.h"
#include "platform/hwmon/machine_readings.h"

namespace mykestrix::hwmon {

class Monitor {
 public:
  explicit Monitor(HwmonConfig config) : config_(std::move(config)) {}
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Re-reads config.json so a test can change behaviours while the handle lives; a broken
  // file keeps the previous settings (and is noted in the call log).
  void reload_config();
  HwmonConfig config() const;

  // Refreshes the readings: a new real report, or the next fixture report of the sequence.
  void update();
  // The current report text (raw bytes of the fixture file in fixture mode).
  std::string report();
  // The next scripted key-status text, or the keyboard LEDs with the current time.
  std::string key_status();

  bool set_callback(WmiEventCallback* callback);
  // Starts delivering events; false without a callback.
  bool start_listener();
  void stop_listener();
  void start_key_monitor();
  void stop_key_monitor();

  // Ends the event thread and waits for it. Called before the handle is freed.
  void shutdown();

 private:
  void ensure_thread();
  void event_loop();
  // One round of the event thread: the texts to deliver, taken under the lock.
  std::deque<std::string> collect_events();

  mutable std::mutex mutex_;
  HwmonConfig config_;
  MachineReadings machine_;
  std::string real_text_;
  bool real_updated_ = false;
  std::optional<std::size_t> report_position_;  // fixture sequence; none before the first update
  std::size_t key_position_ = 0;

  WmiEventCallback* callback_ = nullptr;
  bool listening_ = false;
  bool key_monitor_ = false;
  std::optional<KeyState> last_keys_;
  std::deque<std::string> pending_;  // events made by the library itself (WMI_START)
  bool stopping_ = false;
  std::condition_variable wake_;
  std::thread thread_;
};

// Appends one line to the call log named in the settings, if any.
void log_call(const HwmonConfig& config, const std::string& line);

}  // namespace mykestrix::hwmon
