#include "util/acksync.h"

namespace kxmirror {

bool vl_acksync_init(vl_acksync* as) {
  if (!vl_mutex_init(&as->mutex)) {
    return false;
  }
  if (!vl_cond_init(&as->cond)) {
    vl_mutex_destroy(&as->mutex);
    return false;
  }
  as->stopped = false;
  as->ack = VL_SEQUENCE_INVALID;
  return true;
}

void vl_acksync_destroy(vl_acksync* as) {
  vl_cond_destroy(&as->cond);
  vl_mutex_destroy(&as->mutex);
}

void vl_acksync_ack(vl_acksync* as, std::uint64_t sequence) {
  vl_mutex_lock(&as->mutex);
  as->ack = sequence;
  vl_cond_signal(&as->cond);
  vl_mutex_unlock(&as->mutex);
}

vl_acksync_wait_result vl_acksync_wait(vl_acksync* as, std::uint64_t sequence, vl_tick deadline) {
  vl_mutex_lock(&as->mutex);
  vl_acksync_wait_result result;
  bool timed_out = false;
  for (;;) {
    if (as->stopped) {
      result = VL_ACKSYNC_WAIT_INTR;
      break;
    }
    if (as->ack >= sequence) {
      result = VL_ACKSYNC_WAIT_OK;
      break;
    }
    if (timed_out) {
      result = VL_ACKSYNC_WAIT_TIMEOUT;
      break;
    }
    timed_out = !vl_cond_timedwait(&as->cond, &as->mutex, deadline);
  }
  vl_mutex_unlock(&as->mutex);
  return result;
}

void vl_acksync_interrupt(vl_acksync* as) {
  vl_mutex_lock(&as->mutex);
  as->stopped = true;
  vl_cond_signal(&as->cond);
  vl_mutex_unlock(&as->mutex);
}

}  // namespace kxmirror
