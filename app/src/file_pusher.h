#pragma once
// Files dropped on the window go to the device with adb, one after the other, on a thread of
// their own so that the window never waits for a transfer: an APK is installed, anything else
// is pushed into a folder on the device.

#include <cstddef>
#include <string>

#include "util/intr.h"
#include "util/thread.h"

namespace kxmirror {

inline constexpr const char* VL_DEFAULT_PUSH_TARGET = "/sdcard/Download/";

enum vl_file_pusher_action {
  VL_FILE_PUSHER_ACTION_INSTALL_APK = 0,
  VL_FILE_PUSHER_ACTION_PUSH_FILE = 1,
};

struct vl_file_push_request {
  vl_file_pusher_action action;
  char* file;  // owned
};

struct vl_file_pusher {
  std::string serial;
  const char* push_target = VL_DEFAULT_PUSH_TARGET;
  vl_thread thread;
  bool initialized = false;  // mutex, condition and interruptor made
  bool started = false;
  vl_mutex mutex;
  vl_cond event_cond;
  bool stopped = false;
  // A ring of requests; grows as needed.
  vl_file_push_request* queue = nullptr;
  std::size_t capacity = 0;
  std::size_t head = 0;
  std::size_t count = 0;
  vl_intr intr;
};

// push_target may be null (the default folder). The thread starts with the first request.
bool vl_file_pusher_init(vl_file_pusher* fp, const char* serial, const char* push_target);
// On true the pusher owns file (malloc'ed); on false the caller keeps it.
bool vl_file_pusher_request(vl_file_pusher* fp, vl_file_pusher_action action, char* file);
// Ends the thread and cuts a running adb command short; queued requests are dropped.
void vl_file_pusher_stop(vl_file_pusher* fp);
void vl_file_pusher_join(vl_file_pusher* fp);
void vl_file_pusher_destroy(vl_file_pusher* fp);

}  // namespace kxmirror
