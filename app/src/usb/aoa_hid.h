#pragma once
// The HID channel of the Android Open Accessory protocol: HID devices registered with the
// device over USB control transfers, and their input reports sent the same way. Producers on
// the main thread queue events; the "vistrel-aoa" thread alone talks to the device. A key report
// that must wait for a clipboard acknowledgement waits there, never on the main thread.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "hid/hid_event.h"
#include "usb/usb.h"
#include "util/acksync.h"
#include "util/thread.h"

namespace kxmirror {

// Input reports beyond this many queued events are refused; opens and closes never are.
inline constexpr std::size_t VL_AOA_QUEUE_LIMIT = 60;
// How long a report waits for its clipboard acknowledgement.
inline constexpr vl_tick VL_AOA_ACK_TIMEOUT = VL_TICK_FROM_MS(500);

// The AOA 2.0 HID requests (vendor, host to device).
inline constexpr std::uint8_t VL_AOA_REQUEST_TYPE = 0x40;
inline constexpr std::uint8_t VL_ACCESSORY_REGISTER_HID = 54;
inline constexpr std::uint8_t VL_ACCESSORY_UNREGISTER_HID = 55;
inline constexpr std::uint8_t VL_ACCESSORY_SET_HID_REPORT_DESC = 56;
inline constexpr std::uint8_t VL_ACCESSORY_SEND_HID_EVENT = 57;
inline constexpr unsigned VL_AOA_TRANSFER_TIMEOUT_MS = 1000;

enum vl_aoa_event_type { VL_AOA_EVENT_TYPE_OPEN, VL_AOA_EVENT_TYPE_INPUT, VL_AOA_EVENT_TYPE_CLOSE };

struct vl_aoa_event {
  vl_aoa_event_type type;
  vl_hid_open open;  // open
  bool exit_on_open_error = false;
  vl_hid_input input;  // input
  std::uint64_t ack_to_wait = 0;
  std::uint16_t close_hid_id = 0;  // close
};

struct vl_aoa {
  vl_usb* usb = nullptr;
  vl_thread thread;
  vl_mutex mutex;
  vl_cond event_cond;
  bool stopped = false;
  std::deque<vl_aoa_event> queue;
  vl_acksync* acksync = nullptr;  // none outside a mirroring session
};

bool vl_aoa_init(vl_aoa* aoa, vl_usb* usb, vl_acksync* acksync);
bool vl_aoa_start(vl_aoa* aoa);
// Unregisters every device at the thread's next pick; interrupts an acknowledgement wait.
void vl_aoa_stop(vl_aoa* aoa);
void vl_aoa_join(vl_aoa* aoa);
void vl_aoa_destroy(vl_aoa* aoa);

bool vl_aoa_push_open(vl_aoa* aoa, const vl_hid_open* open, bool exit_on_open_error);
bool vl_aoa_push_close(vl_aoa* aoa, const vl_hid_close* close);
// Refused (the report is lost) while VL_AOA_QUEUE_LIMIT events wait.
bool vl_aoa_push_input_with_ack_to_wait(vl_aoa* aoa, const vl_hid_input* input, std::uint64_t ack_to_wait);
inline bool vl_aoa_push_input(vl_aoa* aoa, const vl_hid_input* input) {
  return vl_aoa_push_input_with_ack_to_wait(aoa, input, VL_SEQUENCE_INVALID);
}

}  // namespace kxmirror
