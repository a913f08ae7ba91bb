#pragma once
// A recording fake of the USB library behind the client's USB seam: scripted devices (with or
// without strings, failing to open), scripted transfer results, a device-left event on demand,
// and a log of every transfer. Device references are counted, so a test can tell that the
// client released all it took.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "usb/usb_backend.h"

namespace hidtest {

struct fake_device_spec {
  std::uint16_t vid = 0x18D1;
  std::uint16_t pid = 0x4EE7;
  std::optional<std::string> serial;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  int open_error = 0;  // a libusb error for open, 0 to open
};

struct transfer {
  std::uint8_t request_type;
  std::uint8_t request;
  std::uint16_t value;
  std::uint16_t index;
  std::vector<std::uint8_t> data;
  unsigned timeout_ms;
  // "type=40 req=54 value=1 index=63 timeout=1000 data=" and the data as upper-case hex.
  std::string text() const;
};

class fake_usb final : public kxmirror::vl_usb_backend {
 public:
  fake_usb();
  ~fake_usb() override;

  void add_device(const fake_device_spec& spec);
  // The next transfers with that request fail with error (count times; -1 for always).
  void fail_request(std::uint8_t request, int error, int count = -1);
  void set_hotplug(bool available) { hotplug_ = available; }
  // The connected device leaves: the event thread reports it.
  void leave();

  std::vector<transfer> transfers();
  // True once n transfers were made, within timeout_ms.
  bool wait_transfers(std::size_t n, int timeout_ms = 5000);
  // References taken and not released, over all devices (the list's own included).
  int references_held();
  int open_handles();

  int init() override;
  void exit() override;
  int get_device_list(std::vector<kxmirror::vl_usb_raw_device*>* devices) override;
  void ref_device(kxmirror::vl_usb_raw_device* device) override;
  void unref_device(kxmirror::vl_usb_raw_device* device) override;
  int get_device_descriptor(kxmirror::vl_usb_raw_device* device, kxmirror::vl_usb_descriptor* descriptor) override;
  int open(kxmirror::vl_usb_raw_device* device, kxmirror::vl_usb_raw_handle** handle) override;
  void close(kxmirror::vl_usb_raw_handle* handle) override;
  int get_string_ascii(kxmirror::vl_usb_raw_handle* handle, std::uint8_t index, char* buf, int size) override;
  int control_transfer(kxmirror::vl_usb_raw_handle* handle, std::uint8_t request_type, std::uint8_t request,
                       std::uint16_t value, std::uint16_t index, const std::uint8_t* data, std::uint16_t length,
                       unsigned timeout_ms) override;
  bool has_hotplug() override { return hotplug_; }
  int hotplug_register_left(std::uint16_t vendor_id, std::uint16_t product_id, kxmirror::vl_usb_hotplug_fn fn,
                            void* userdata, int* handle) override;
  void hotplug_deregister(int handle) override;
  int handle_events() override;
  const char* strerror(int error) override;

 private:
  struct device {
    fake_device_spec spec;
    int refs = 0;
  };
  struct handle_t {
    device* dev;
  };
  struct failure {
    int error;
    int count;
  };

  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::unique_ptr<device>> devices_;
  std::vector<std::unique_ptr<handle_t>> handles_;
  std::vector<transfer> transfers_;
  std::map<std::uint8_t, failure> failures_;
  bool hotplug_ = true;
  bool registered_ = false;
  kxmirror::vl_usb_hotplug_fn hotplug_fn_ = nullptr;
  void* hotplug_userdata_ = nullptr;
  device* connected_ = nullptr;  // the device of the last open
  bool pending_leave_ = false;
};

}  // namespace hidtest
