#pragma once
// A rendezvous on a sequence number: one thread waits until the device acknowledged a given
// sequence (or a later one); another records each acknowledgement as it arrives.

#include <cstdint>

#include "util/thread.h"
#include "util/tick.h"

namespace kxmirror {

inline constexpr std::uint64_t VL_SEQUENCE_INVALID = 0;

enum vl_acksync_wait_result {
  VL_ACKSYNC_WAIT_OK = 0,       // acknowledged
  VL_ACKSYNC_WAIT_TIMEOUT = 1,  // the deadline passed first
  VL_ACKSYNC_WAIT_INTR = 2,     // interrupted
};

struct vl_acksync {
  vl_mutex mutex;
  vl_cond cond;
  bool stopped = false;
  std::uint64_t ack = VL_SEQUENCE_INVALID;  // the last sequence acknowledged
};

bool vl_acksync_init(vl_acksync* as);
void vl_acksync_destroy(vl_acksync* as);
// Records an acknowledgement (it replaces the previous one) and wakes the waiter.
void vl_acksync_ack(vl_acksync* as, std::uint64_t sequence);
// Waits until an acknowledgement of at least sequence, the deadline (on the tick clock) or an
// interruption.
vl_acksync_wait_result vl_acksync_wait(vl_acksync* as, std::uint64_t sequence, vl_tick deadline);
// Wakes the waiter with INTR; later waits return INTR at once.
void vl_acksync_interrupt(vl_acksync* as);

}  // namespace kxmirror
