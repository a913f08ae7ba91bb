#include "usb/aoa_hid.h"

#include <cinttypes>
#include <new>
#include <vector>

#include "events.h"
#include "util/log.h"
#include "util/str.h"

namespace kxmirror {
namespace {

int transfer(vl_aoa* aoa, std::uint8_t request, std::uint16_t value, std::uint16_t index, const std::uint8_t* data,
             std::uint16_t length) {
  return aoa->usb->backend->control_transfer(aoa->usb->handle, VL_AOA_REQUEST_TYPE, request, value, index, data, length,
                                             VL_AOA_TRANSFER_TIMEOUT_MS);
}

const char* usb_error(vl_aoa* aoa, int r) { return aoa->usb->backend->strerror(r); }

bool unregister_hid(vl_aoa* aoa, std::uint16_t hid_id) {
  int r = transfer(aoa, VL_ACCESSORY_UNREGISTER_HID, hid_id, 0, nullptr, 0);
  if (r < 0) {
    LOGE("UNREGISTER_HID: libusb error: %s", usb_error(aoa, r));
    vl_usb_check_disconnected(aoa->usb, r);
    return false;
  }
  return true;
}

bool open_hid(vl_aoa* aoa, const vl_hid_open& open) {
  int r = transfer(aoa, VL_ACCESSORY_REGISTER_HID, open.hid_id, static_cast<std::uint16_t>(open.report_desc_size),
                   nullptr, 0);
  if (r < 0) {
    LOGE("REGISTER_HID: libusb error: %s", usb_error(aoa, r));
    vl_usb_check_disconnected(aoa->usb, r);
    return false;
  }
  r = transfer(aoa, VL_ACCESSORY_SET_HID_REPORT_DESC, open.hid_id, 0, open.report_desc,
               static_cast<std::uint16_t>(open.report_desc_size));
  if (r < 0) {
    LOGE("SET_HID_REPORT_DESC: libusb error: %s", usb_error(aoa, r));
    vl_usb_check_disconnected(aoa->usb, r);
    if (!unregister_hid(aoa, open.hid_id)) {
      LOGW("Could not unregister HID");
    }
    return false;
  }
  return true;
}

void send_input(vl_aoa* aoa, const vl_hid_input& input) {
  int r = transfer(aoa, VL_ACCESSORY_SEND_HID_EVENT, input.hid_id, 0, input.data, input.size);
  if (r < 0) {
    LOGE("SEND_HID_EVENT: libusb error: %s", usb_error(aoa, r));
    vl_usb_check_disconnected(aoa->usb, r);
    LOGW("Could not send HID event to USB device: %u", unsigned{input.hid_id});
  }
}

void unregister_all(vl_aoa* aoa, const std::vector<std::uint16_t>& registered) {
  for (std::uint16_t id : registered) {
    LOGD("Unregistering AOA device %u...", unsigned{id});
    if (!unregister_hid(aoa, id)) {
      LOGW("Could not close AOA device: %u", unsigned{id});
    }
  }
}

int run_aoa(void* userdata) {
  auto* aoa = static_cast<vl_aoa*>(userdata);
  std::vector<std::uint16_t> registered;
  for (;;) {
    vl_mutex_lock(&aoa->mutex);
    while (!aoa->stopped && aoa->queue.empty()) {
      vl_cond_wait(&aoa->event_cond, &aoa->mutex);
    }
    if (aoa->stopped) {
      vl_mutex_unlock(&aoa->mutex);
      break;
    }
    vl_aoa_event event = aoa->queue.front();
    aoa->queue.pop_front();
    vl_mutex_unlock(&aoa->mutex);

    switch (event.type) {
      case VL_AOA_EVENT_TYPE_OPEN:
        if (!open_hid(aoa, event.open)) {
          LOGW("Could not open AOA device: %u", unsigned{event.open.hid_id});
          if (event.exit_on_open_error) {
            vl_push_event(VL_EVENT_AOA_OPEN_ERROR);
          }
          break;
        }
        try {
          registered.push_back(event.open.hid_id);
        } catch (const std::bad_alloc&) {
          LOG_OOM();
        }
        break;
      case VL_AOA_EVENT_TYPE_INPUT:
        if (event.ack_to_wait != VL_SEQUENCE_INVALID && aoa->acksync) {
          LOGD("Waiting ack from server sequence=%" PRIu64, event.ack_to_wait);
          vl_acksync_wait_result r =
              vl_acksync_wait(aoa->acksync, event.ack_to_wait, vl_tick_now() + VL_AOA_ACK_TIMEOUT);
          if (r == VL_ACKSYNC_WAIT_TIMEOUT) {
            LOGW("Ack not received after 500ms, discarding HID event");
            break;
          }
          if (r == VL_ACKSYNC_WAIT_INTR) {
            unregister_all(aoa, registered);
            return 0;
          }
        }
        send_input(aoa, event.input);
        break;
      case VL_AOA_EVENT_TYPE_CLOSE:
        if (!unregister_hid(aoa, event.close_hid_id)) {
          LOGW("Could not close AOA device: %u", unsigned{event.close_hid_id});
          break;
        }
        std::erase(registered, event.close_hid_id);
        break;
    }
  }
  unregister_all(aoa, registered);
  return 0;
}

// Queues the event under the mutex; refused input beyond the limit, and on lack of memory.
bool push(vl_aoa* aoa, const vl_aoa_event& event) {
  vl_lock_guard lock(&aoa->mutex);
  if (event.type == VL_AOA_EVENT_TYPE_INPUT && aoa->queue.size() >= VL_AOA_QUEUE_LIMIT) {
    return false;
  }
  bool was_empty = aoa->queue.empty();
  try {
    aoa->queue.push_back(event);
  } catch (const std::bad_alloc&) {
    LOG_OOM();
    return false;
  }
  if (was_empty) {
    vl_cond_signal(&aoa->event_cond);
  }
  return true;
}

void log_hex(const char* what, std::uint16_t id, const std::uint8_t* data, std::size_t size) {
  if (vl_get_log_level() > VL_LOG_LEVEL_VERBOSE) {
    return;
  }
  std::optional<std::string> hex = vl_str_to_hex_string(data, size);
  LOGV("%s: [%u] %s", what, unsigned{id}, hex ? hex->c_str() : "");
}

}  // namespace

bool vl_aoa_init(vl_aoa* aoa, vl_usb* usb, vl_acksync* acksync) {
  if (!vl_mutex_init(&aoa->mutex)) {
    return false;
  }
  if (!vl_cond_init(&aoa->event_cond)) {
    vl_mutex_destroy(&aoa->mutex);
    return false;
  }
  aoa->usb = usb;
  aoa->acksync = acksync;
  aoa->stopped = false;
  aoa->queue.clear();
  return true;
}

bool vl_aoa_start(vl_aoa* aoa) {
  LOGD("Starting AOA thread");
  if (!vl_thread_create(&aoa->thread, run_aoa, "vistrel-aoa", aoa)) {
    LOGE("Could not start AOA thread");
    return false;
  }
  return true;
}

void vl_aoa_stop(vl_aoa* aoa) {
  {
    vl_lock_guard lock(&aoa->mutex);
    aoa->stopped = true;
    vl_cond_signal(&aoa->event_cond);
  }
  if (aoa->acksync) {
    vl_acksync_interrupt(aoa->acksync);
  }
}

void vl_aoa_join(vl_aoa* aoa) { vl_thread_join(&aoa->thread); }

void vl_aoa_destroy(vl_aoa* aoa) {
  aoa->queue.clear();
  vl_cond_destroy(&aoa->event_cond);
  vl_mutex_destroy(&aoa->mutex);
}

bool vl_aoa_push_open(vl_aoa* aoa, const vl_hid_open* open, bool exit_on_open_error) {
  log_hex("HID open", open->hid_id, open->report_desc, open->report_desc_size);
  vl_aoa_event event{};
  event.type = VL_AOA_EVENT_TYPE_OPEN;
  event.open = *open;
  event.exit_on_open_error = exit_on_open_error;
  return push(aoa, event);
}

bool vl_aoa_push_close(vl_aoa* aoa, const vl_hid_close* close) {
  LOGV("HID close: [%u]", unsigned{close->hid_id});
  vl_aoa_event event{};
  event.type = VL_AOA_EVENT_TYPE_CLOSE;
  event.close_hid_id = close->hid_id;
  return push(aoa, event);
}

bool vl_aoa_push_input_with_ack_to_wait(vl_aoa* aoa, const vl_hid_input* input, std::uint64_t ack_to_wait) {
  log_hex("HID input", input->hid_id, input->data, input->size);
  vl_aoa_event event{};
  event.type = VL_AOA_EVENT_TYPE_INPUT;
  event.input = *input;
  event.ack_to_wait = ack_to_wait;
  return push(aoa, event);
}

}  // namespace kxmirror
