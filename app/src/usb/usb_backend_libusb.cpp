// The USB seam on libusb 1.0.

#include <libusb.h>

#include "usb/usb_backend.h"

namespace kxmirror {
namespace {

libusb_device* dev(vl_usb_raw_device* d) { return reinterpret_cast<libusb_device*>(d); }
libusb_device_handle* hdl(vl_usb_raw_handle* h) { return reinterpret_cast<libusb_device_handle*>(h); }

struct hotplug_binding {
  vl_usb_hotplug_fn fn;
  void* userdata;
};

int LIBUSB_CALL on_hotplug(libusb_context*, libusb_device* device, libusb_hotplug_event, void* userdata) {
  auto* binding = static_cast<hotplug_binding*>(userdata);
  binding->fn(reinterpret_cast<vl_usb_raw_device*>(device), binding->userdata);
  return 0;  // stay registered
}

class libusb_backend final : public vl_usb_backend {
 public:
  int init() override { return libusb_init(&context_); }

  void exit() override {
    libusb_exit(context_);
    context_ = nullptr;
  }

  int get_device_list(std::vector<vl_usb_raw_device*>* devices) override {
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context_, &list);
    if (count < 0) {
      return static_cast<int>(count);
    }
    for (ssize_t i = 0; i < count; ++i) {
      devices->push_back(reinterpret_cast<vl_usb_raw_device*>(libusb_ref_device(list[i])));
    }
    libusb_free_device_list(list, 1);
    return 0;
  }

  void ref_device(vl_usb_raw_device* device) override { libusb_ref_device(dev(device)); }
  void unref_device(vl_usb_raw_device* device) override { libusb_unref_device(dev(device)); }

  int get_device_descriptor(vl_usb_raw_device* device, vl_usb_descriptor* out) override {
    libusb_device_descriptor desc;
    int r = libusb_get_device_descriptor(dev(device), &desc);
    if (r < 0) {
      return r;
    }
    out->vendor_id = desc.idVendor;
    out->product_id = desc.idProduct;
    out->manufacturer_index = desc.iManufacturer;
    out->product_index = desc.iProduct;
    out->serial_index = desc.iSerialNumber;
    return 0;
  }

  int open(vl_usb_raw_device* device, vl_usb_raw_handle** handle) override {
    libusb_device_handle* h = nullptr;
    int r = libusb_open(dev(device), &h);
    *handle = reinterpret_cast<vl_usb_raw_handle*>(h);
    return r;
  }

  void close(vl_usb_raw_handle* handle) override { libusb_close(hdl(handle)); }

  int get_string_ascii(vl_usb_raw_handle* handle, std::uint8_t index, char* buf, int size) override {
    return libusb_get_string_descriptor_ascii(hdl(handle), index, reinterpret_cast<unsigned char*>(buf), size);
  }

  int control_transfer(vl_usb_raw_handle* handle, std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                       std::uint16_t index, const std::uint8_t* data, std::uint16_t length,
                       unsigned timeout_ms) override {
    // libusb's signature is shared with device-to-host transfers; host-to-device ones only read.
    return libusb_control_transfer(hdl(handle), request_type, request, value, index, const_cast<std::uint8_t*>(data),
                                   length, timeout_ms);
  }

  bool has_hotplug() override { return libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0; }

  int hotplug_register_left(std::uint16_t vendor_id, std::uint16_t product_id, vl_usb_hotplug_fn fn, void* userdata,
                            int* handle) override {
    binding_ = {fn, userdata};
    libusb_hotplug_callback_handle h = 0;
    int r =
        libusb_hotplug_register_callback(context_, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, LIBUSB_HOTPLUG_NO_FLAGS, vendor_id,
                                         product_id, LIBUSB_HOTPLUG_MATCH_ANY, on_hotplug, &binding_, &h);
    *handle = h;
    return r;
  }

  void hotplug_deregister(int handle) override { libusb_hotplug_deregister_callback(context_, handle); }

  int handle_events() override { return libusb_handle_events(context_); }

  const char* strerror(int error) override { return libusb_strerror(error); }

 private:
  libusb_context* context_ = nullptr;
  hotplug_binding binding_{};
};

}  // namespace

vl_usb_backend* vl_usb_backend_libusb() {
  static libusb_backend backend;
  return &backend;
}

}  // namespace kxmirror
