#include "usb/usb.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "util/log.h"

namespace kxmirror {
namespace {

constexpr int STRING_SIZE = 128;

// The string at index as an owned text; null when it cannot be read.
char* read_string(vl_usb* usb, vl_usb_raw_handle* handle, std::uint8_t index) {
  char buf[STRING_SIZE];
  int r = usb->backend->get_string_ascii(handle, index, buf, sizeof(buf));
  if (r < 0) {
    LOGD("Read string: libusb error: %s", usb->backend->strerror(r));
    return nullptr;
  }
  buf[r < STRING_SIZE ? r : STRING_SIZE - 1] = '\0';
  char* s = strdup(buf);
  if (!s) {
    LOG_OOM();
  }
  return s;
}

// A candidate for the device, or false to skip it.
bool accept_device(vl_usb* usb, vl_usb_raw_device* device, vl_usb_device* out) {
  vl_usb_descriptor desc;
  if (usb->backend->get_device_descriptor(device, &desc) < 0 || !desc.serial_index) {
    return false;
  }
  vl_usb_raw_handle* handle = nullptr;
  int r = usb->backend->open(device, &handle);
  if (r < 0) {
    LOGD("Open USB device %04x:%04x: libusb error: %s", unsigned{desc.vendor_id}, unsigned{desc.product_id},
         usb->backend->strerror(r));
    return false;
  }
  char* serial = read_string(usb, handle, desc.serial_index);
  if (!serial) {
    usb->backend->close(handle);
    return false;
  }
  out->manufacturer = desc.manufacturer_index ? read_string(usb, handle, desc.manufacturer_index) : nullptr;
  out->product = desc.product_index ? read_string(usb, handle, desc.product_index) : nullptr;
  usb->backend->close(handle);
  usb->backend->ref_device(device);
  out->device = device;
  out->serial = serial;
  out->vid = desc.vendor_id;
  out->pid = desc.product_id;
  out->selected = false;
  return true;
}

void log_candidates(vl_log_level level, const std::vector<vl_usb_device>& candidates) {
  for (const vl_usb_device& d : candidates) {
    // An absent string prints as the C library prints a null text.
    vl_log(level, "    %s %-18s (%04x:%04x)  %s %s", d.selected ? "-->" : "   ", d.serial, unsigned{d.vid},
           unsigned{d.pid}, d.manufacturer ? d.manufacturer : "(null)", d.product ? d.product : "(null)");
  }
}

void release_all(vl_usb* usb, std::vector<vl_usb_device>* candidates) {
  for (vl_usb_device& d : *candidates) {
    vl_usb_device_destroy(usb, &d);
  }
  candidates->clear();
}

void report_disconnected(vl_usb* usb) {
  if (usb->cbs && !usb->disconnected.exchange(true)) {
    usb->cbs->on_disconnected(usb, usb->cbs_userdata);
  }
}

void on_device_left(vl_usb_raw_device* device, void* userdata) {
  auto* usb = static_cast<vl_usb*>(userdata);
  if (device == usb->device) {
    report_disconnected(usb);
  }
}

int run_usb_events(void* userdata) {
  auto* usb = static_cast<vl_usb*>(userdata);
  while (!usb->stopped.load()) {
    usb->backend->handle_events();
  }
  return 0;
}

}  // namespace

bool vl_usb_init(vl_usb* usb, vl_usb_backend* backend) {
  usb->backend = backend ? backend : vl_usb_backend_libusb();
  usb->handle = nullptr;
  usb->device = nullptr;
  usb->cbs = nullptr;
  usb->has_callback_handle = false;
  usb->has_event_thread = false;
  return usb->backend->init() == 0;
}

void vl_usb_destroy(vl_usb* usb) { usb->backend->exit(); }

bool vl_usb_select_device(vl_usb* usb, const char* serial, vl_usb_device* out_device) {
  std::vector<vl_usb_raw_device*> list;
  int r = usb->backend->get_device_list(&list);
  if (r < 0) {
    LOGE("List USB devices: libusb error: %s", usb->backend->strerror(r));
    LOGE("Could not list USB devices");
    return false;
  }
  std::vector<vl_usb_device> candidates;
  for (vl_usb_raw_device* device : list) {
    vl_usb_device candidate;
    if (!accept_device(usb, device, &candidate)) {
      continue;
    }
    try {
      candidates.push_back(candidate);
    } catch (const std::bad_alloc&) {
      LOG_OOM();
      LOGE("Could not push usb_device to vector");
      vl_usb_device_destroy(usb, &candidate);
    }
  }
  for (vl_usb_raw_device* device : list) {
    usb->backend->unref_device(device);
  }
  if (candidates.empty()) {
    LOGE("Could not find any USB device");
    return false;
  }

  std::size_t selected = 0;
  vl_usb_device* found = nullptr;
  for (vl_usb_device& d : candidates) {
    d.selected = !serial || std::strcmp(serial, d.serial) == 0;
    if (d.selected) {
      ++selected;
      found = &d;
    }
  }
  if (serial && selected == 0) {
    LOGE("Could not find USB device %s", serial);
    log_candidates(VL_LOG_LEVEL_ERROR, candidates);
    release_all(usb, &candidates);
    return false;
  }
  if (selected > 1) {
    if (serial) {
      LOGE("Multiple (%zu) USB devices with serial %s:", selected, serial);
    } else {
      LOGE("Multiple (%zu) USB devices:", selected);
    }
    log_candidates(VL_LOG_LEVEL_ERROR, candidates);
    LOGE("Select a device via -s (--serial)");
    release_all(usb, &candidates);
    return false;
  }
  LOGI("USB device found:");
  log_candidates(VL_LOG_LEVEL_INFO, candidates);
  vl_usb_device_move(out_device, found);
  release_all(usb, &candidates);
  return true;
}

bool vl_usb_connect(vl_usb* usb, vl_usb_device* device, const vl_usb_callbacks* cbs, void* cbs_userdata) {
  int r = usb->backend->open(device->device, &usb->handle);
  if (r < 0) {
    LOGE("Open USB device: libusb error: %s", usb->backend->strerror(r));
    usb->handle = nullptr;
    return false;
  }
  // Our own reference: the caller may release its record while connected.
  usb->device = device->device;
  usb->backend->ref_device(usb->device);
  if (!cbs) {
    usb->cbs = nullptr;
    return true;
  }
  usb->cbs = cbs;
  usb->cbs_userdata = cbs_userdata;
  usb->stopped = false;
  usb->disconnected = false;
  if (!usb->backend->has_hotplug()) {
    LOGW(
        "On this platform, libusb does not have hotplug capability; device disconnection will not be detected "
        "properly");
    return true;
  }
  vl_usb_descriptor desc;
  r = usb->backend->get_device_descriptor(device->device, &desc);
  if (r < 0) {
    LOGE("Device descriptor: libusb error: %s", usb->backend->strerror(r));
    return true;
  }
  r = usb->backend->hotplug_register_left(desc.vendor_id, desc.product_id, on_device_left, usb, &usb->callback_handle);
  if (r < 0) {
    LOGE("Register hotplog callback: libusb error: %s", usb->backend->strerror(r));
    return true;
  }
  usb->has_callback_handle = true;
  usb->has_event_thread = vl_thread_create(&usb->event_thread, run_usb_events, "vistrel-usbev", usb);
  if (!usb->has_event_thread) {
    LOGW(
        "Libusb event thread handler could not be created, USB device disconnection might not be detected "
        "immediately");
  }
  return true;
}

void vl_usb_disconnect(vl_usb* usb) {
  if (usb->handle) {
    usb->backend->close(usb->handle);
    usb->handle = nullptr;
  }
  if (usb->device) {
    usb->backend->unref_device(usb->device);
    usb->device = nullptr;
  }
}

void vl_usb_stop(vl_usb* usb) {
  if (usb->has_callback_handle) {
    usb->stopped = true;
    usb->backend->hotplug_deregister(usb->callback_handle);  // wakes the event thread
    usb->has_callback_handle = false;
  }
}

void vl_usb_join(vl_usb* usb) {
  if (usb->has_event_thread) {
    vl_thread_join(&usb->event_thread);
    usb->has_event_thread = false;
  }
}

bool vl_usb_check_disconnected(vl_usb* usb, int result) {
  if (result == VL_USB_ERROR_NO_DEVICE || result == VL_USB_ERROR_NOT_FOUND) {
    report_disconnected(usb);
    return false;
  }
  return true;
}

void vl_usb_device_destroy(vl_usb* usb, vl_usb_device* device) {
  if (device->device) {
    usb->backend->unref_device(device->device);
  }
  std::free(device->serial);
  std::free(device->manufacturer);
  std::free(device->product);
  *device = {};
}

void vl_usb_device_move(vl_usb_device* dst, vl_usb_device* src) {
  *dst = *src;
  *src = {};
}

}  // namespace kxmirror
