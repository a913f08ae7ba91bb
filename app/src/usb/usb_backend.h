#pragma once
// The seam between the client's USB code and the USB library: the device list with
// descriptors and strings, open and close, control transfers and the device-left hotplug
// event. libusb is the real side (vl_usb_backend_libusb); tests put a recording fake in its
// place. Results are libusb's: 0 or a count on success, a negative LIBUSB_ERROR_* code on
// failure, so the client's logs and its disconnection check read the same on both sides.

#include <cstdint>
#include <vector>

namespace kxmirror {

// libusb's error codes that the client tells apart.
inline constexpr int VL_USB_SUCCESS = 0;
inline constexpr int VL_USB_ERROR_IO = -1;
inline constexpr int VL_USB_ERROR_NO_DEVICE = -4;
inline constexpr int VL_USB_ERROR_NOT_FOUND = -5;
inline constexpr int VL_USB_ERROR_TIMEOUT = -7;
inline constexpr int VL_USB_ERROR_NO_MEM = -11;

// A device as the backend knows it (reference counted) and an open handle on one.
struct vl_usb_raw_device;
struct vl_usb_raw_handle;

struct vl_usb_descriptor {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint8_t manufacturer_index = 0;  // 0: no such string
  std::uint8_t product_index = 0;
  std::uint8_t serial_index = 0;
};

using vl_usb_hotplug_fn = void (*)(vl_usb_raw_device* device, void* userdata);

class vl_usb_backend {
 public:
  virtual ~vl_usb_backend() = default;

  virtual int init() = 0;
  virtual void exit() = 0;

  // The devices present, each with a reference that unref_device releases; 0 or an error.
  virtual int get_device_list(std::vector<vl_usb_raw_device*>* devices) = 0;
  virtual void ref_device(vl_usb_raw_device* device) = 0;
  virtual void unref_device(vl_usb_raw_device* device) = 0;
  virtual int get_device_descriptor(vl_usb_raw_device* device, vl_usb_descriptor* descriptor) = 0;

  virtual int open(vl_usb_raw_device* device, vl_usb_raw_handle** handle) = 0;
  virtual void close(vl_usb_raw_handle* handle) = 0;
  // The string as ASCII into buf (NUL-terminated); its length or an error.
  virtual int get_string_ascii(vl_usb_raw_handle* handle, std::uint8_t index, char* buf, int size) = 0;
  // A host-to-device control transfer; the bytes sent or an error.
  virtual int control_transfer(vl_usb_raw_handle* handle, std::uint8_t request_type, std::uint8_t request,
                               std::uint16_t value, std::uint16_t index, const std::uint8_t* data, std::uint16_t length,
                               unsigned timeout_ms) = 0;

  virtual bool has_hotplug() = 0;
  // Calls fn on the event thread when a device of that vendor and product leaves.
  virtual int hotplug_register_left(std::uint16_t vendor_id, std::uint16_t product_id, vl_usb_hotplug_fn fn,
                                    void* userdata, int* handle) = 0;
  // Also wakes a thread blocked in handle_events.
  virtual void hotplug_deregister(int handle) = 0;
  // Handles pending events, blocking until one comes.
  virtual int handle_events() = 0;

  virtual const char* strerror(int error) = 0;
};

// The process's libusb side.
vl_usb_backend* vl_usb_backend_libusb();

}  // namespace kxmirror
