#pragma once
// USB access for the accessory mode: choosing the Android device among the USB devices, opening
// it, and learning that it left (a hotplug event, or a transfer result that says so), once.

#include <atomic>
#include <cstdint>

#include "usb/usb_backend.h"
#include "util/thread.h"

namespace kxmirror {

struct vl_usb;

struct vl_usb_callbacks {
  // Once, on the USB event thread or on the thread whose transfer found the device gone.
  void (*on_disconnected)(vl_usb* usb, void* userdata);
};

// One candidate device.
struct vl_usb_device {
  vl_usb_raw_device* device = nullptr;  // a reference held
  char* serial = nullptr;               // owned
  char* manufacturer = nullptr;         // owned, may be null
  char* product = nullptr;              // owned, may be null
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  bool selected = false;
};

struct vl_usb {
  vl_usb_backend* backend = nullptr;
  vl_usb_raw_handle* handle = nullptr;
  vl_usb_raw_device* device = nullptr;  // the connected one, a reference held
  const vl_usb_callbacks* cbs = nullptr;
  void* cbs_userdata = nullptr;
  bool has_callback_handle = false;
  int callback_handle = 0;
  bool has_event_thread = false;
  vl_thread event_thread;
  std::atomic<bool> stopped{false};
  std::atomic<bool> disconnected{false};
};

// backend: null for libusb.
bool vl_usb_init(vl_usb* usb, vl_usb_backend* backend = nullptr);
void vl_usb_destroy(vl_usb* usb);

// The one device with that serial (any serial when null); false, with the candidates logged,
// when there is none or more than one.
bool vl_usb_select_device(vl_usb* usb, const char* serial, vl_usb_device* out_device);

// Opens the device; with callbacks, watches for it leaving.
bool vl_usb_connect(vl_usb* usb, vl_usb_device* device, const vl_usb_callbacks* cbs, void* cbs_userdata);
void vl_usb_disconnect(vl_usb* usb);
void vl_usb_stop(vl_usb* usb);
void vl_usb_join(vl_usb* usb);

// False, after reporting the disconnection once, when the result says that the device is gone.
bool vl_usb_check_disconnected(vl_usb* usb, int result);

void vl_usb_device_destroy(vl_usb* usb, vl_usb_device* device);
// Moves the record; the source is left empty.
void vl_usb_device_move(vl_usb_device* dst, vl_usb_device* src);

}  // namespace kxmirror
