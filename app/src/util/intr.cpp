#include "util/intr.h"

#include "util/log.h"

namespace kxmirror {

bool vl_intr_init(vl_intr* intr) {
  if (!vl_mutex_init(&intr->mutex)) {
    return false;
  }
  intr->socket = nullptr;
  intr->process = VL_PROCESS_NONE;
  intr->interrupted = false;
  return true;
}

void vl_intr_destroy(vl_intr* intr) {
  intr->socket = nullptr;
  intr->process = VL_PROCESS_NONE;
  vl_mutex_destroy(&intr->mutex);
}

bool vl_intr_set_socket(vl_intr* intr, vl_socket socket) {
  if (!intr) {
    return true;  // no interruptor: nothing to register with
  }
  vl_lock_guard lock(&intr->mutex);
  bool ok = !intr->interrupted;
  if (ok) {
    intr->socket = socket;
  }
  return ok;
}

bool vl_intr_set_process(vl_intr* intr, vl_pid pid) {
  if (!intr) {
    return true;
  }
  vl_lock_guard lock(&intr->mutex);
  bool ok = !intr->interrupted;
  if (ok) {
    intr->process = pid;
  }
  return ok;
}

void vl_intr_interrupt(vl_intr* intr) {
  vl_lock_guard lock(&intr->mutex);
  intr->interrupted = true;
  if (intr->socket) {
    LOGD("Interrupting socket");
    net_interrupt(intr->socket);
    intr->socket = nullptr;
  }
  if (intr->process != VL_PROCESS_NONE) {
    LOGD("Interrupting process");
    vl_process_terminate(intr->process);
    intr->process = VL_PROCESS_NONE;
  }
}

bool vl_intr_is_interrupted(vl_intr* intr) {
  if (!intr) {
    return false;
  }
  vl_lock_guard lock(&intr->mutex);
  return intr->interrupted;
}

}  // namespace kxmirror
