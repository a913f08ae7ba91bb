#include "file_pusher.h"

#include <cstdlib>
#include <new>

#include "adb/adb.h"
#include "util/log.h"
#include "util/memory.h"

namespace kxmirror {

namespace {

bool queue_push(vl_file_pusher* fp, vl_file_push_request request) {
  if (fp->count == fp->capacity) {
    std::size_t grow = fp->capacity / 2;
    std::size_t capacity = fp->capacity + (grow < 10 ? 10 : grow);
    auto* storage = static_cast<vl_file_push_request*>(vl_allocarray(capacity, sizeof(vl_file_push_request)));
    if (!storage) {
      LOG_OOM();
      return false;
    }
    for (std::size_t i = 0; i < fp->count; ++i) {
      storage[i] = fp->queue[(fp->head + i) % fp->capacity];
    }
    std::free(fp->queue);
    fp->queue = storage;
    fp->capacity = capacity;
    fp->head = 0;
  }
  fp->queue[(fp->head + fp->count) % fp->capacity] = request;
  ++fp->count;
  return true;
}

vl_file_push_request queue_take(vl_file_pusher* fp) {
  vl_file_push_request request = fp->queue[fp->head];
  fp->head = (fp->head + 1) % fp->capacity;
  --fp->count;
  return request;
}

int run_file_pusher(void* data) {
  auto* fp = static_cast<vl_file_pusher*>(data);
  for (;;) {
    vl_file_push_request request;
    {
      vl_lock_guard lock(&fp->mutex);
      while (!fp->stopped && !fp->count) {
        vl_cond_wait(&fp->event_cond, &fp->mutex);
      }
      if (fp->stopped) {
        break;
      }
      request = queue_take(fp);
    }
    const char* serial = fp->serial.c_str();
    if (request.action == VL_FILE_PUSHER_ACTION_INSTALL_APK) {
      LOGI("Installing %s...", request.file);
      if (vl_adb_install(&fp->intr, serial, request.file, 0)) {
        LOGI("%s successfully installed", request.file);
      } else {
        LOGE("Failed to install %s", request.file);
      }
    } else {
      LOGI("Pushing %s...", request.file);
      if (vl_adb_push(&fp->intr, serial, request.file, fp->push_target, 0)) {
        LOGI("%s successfully pushed to %s", request.file, fp->push_target);
      } else {
        LOGE("Failed to push %s to %s", request.file, fp->push_target);
      }
    }
    std::free(request.file);
  }
  return 0;
}

}  // namespace

bool vl_file_pusher_init(vl_file_pusher* fp, const char* serial, const char* push_target) {
  try {
    fp->serial = serial;
  } catch (const std::bad_alloc&) {
    LOG_OOM();
    return false;
  }
  if (!vl_mutex_init(&fp->mutex)) {
    return false;
  }
  if (!vl_cond_init(&fp->event_cond)) {
    vl_mutex_destroy(&fp->mutex);
    return false;
  }
  if (!vl_intr_init(&fp->intr)) {
    vl_cond_destroy(&fp->event_cond);
    vl_mutex_destroy(&fp->mutex);
    return false;
  }
  fp->push_target = push_target ? push_target : VL_DEFAULT_PUSH_TARGET;
  fp->initialized = true;
  fp->started = false;
  fp->stopped = false;
  fp->queue = nullptr;
  fp->capacity = 0;
  fp->head = 0;
  fp->count = 0;
  return true;
}

bool vl_file_pusher_request(vl_file_pusher* fp, vl_file_pusher_action action, char* file) {
  if (!fp->started) {
    LOGD("Starting file_pusher thread");
    if (!vl_thread_create(&fp->thread, run_file_pusher, "vistrel-file", fp)) {
      LOGE("Could not start file_pusher thread");
      return false;
    }
    fp->started = true;
  }
  LOGI("Request to %s %s", action == VL_FILE_PUSHER_ACTION_INSTALL_APK ? "install" : "push", file);
  vl_lock_guard lock(&fp->mutex);
  bool was_empty = fp->count == 0;
  if (!queue_push(fp, {action, file})) {
    return false;
  }
  if (was_empty) {
    vl_cond_signal(&fp->event_cond);
  }
  return true;
}

void vl_file_pusher_stop(vl_file_pusher* fp) {
  if (fp->started) {
    vl_lock_guard lock(&fp->mutex);
    fp->stopped = true;
    vl_cond_signal(&fp->event_cond);
    vl_intr_interrupt(&fp->intr);
  }
}

void vl_file_pusher_join(vl_file_pusher* fp) {
  if (fp->started) {
    vl_thread_join(&fp->thread);
  }
}

void vl_file_pusher_destroy(vl_file_pusher* fp) {
  if (!fp->initialized) {
    return;
  }
  vl_cond_destroy(&fp->event_cond);
  vl_mutex_destroy(&fp->mutex);
  vl_intr_destroy(&fp->intr);
  while (fp->count) {
    std::free(queue_take(fp).file);
  }
  std::free(fp->queue);
  fp->queue = nullptr;
  fp->initialized = false;
}

}  // namespace kxmirror
