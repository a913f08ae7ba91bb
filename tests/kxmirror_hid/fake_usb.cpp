#include "fake_usb.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace hidtest {

using namespace kxmirror;

namespace {

// String indexes of the fake's descriptors.
constexpr std::uint8_t MANUFACTURER = 1;
constexpr std::uint8_t PRODUCT = 2;
constexpr std::uint8_t SERIAL = 3;

}  // namespace

std::string transfer::text() const {
  char head[96];
  std::snprintf(head, sizeof(head), "type=%02X req=%u value=%u index=%u timeout=%u data=", request_type, request, value,
                index, timeout_ms);
  std::string out = head;
  for (std::size_t i = 0; i < data.size(); ++i) {
    char b[4];
    std::snprintf(b, sizeof(b), i ? " %02X" : "%02X", data[i]);
    out += b;
  }
  return out;
}

fake_usb::fake_usb() = default;
fake_usb::~fake_usb() = default;

void fake_usb::add_device(const fake_device_spec& spec) {
  std::lock_guard lock(mutex_);
  devices_.push_back(std::make_unique<device>(device{spec, 0}));
}

void fake_usb::fail_request(std::uint8_t request, int error, int count) {
  std::lock_guard lock(mutex_);
  failures_[request] = {error, count};
}

void fake_usb::leave() {
  std::lock_guard lock(mutex_);
  pending_leave_ = true;
  cond_.notify_all();
}

std::vector<transfer> fake_usb::transfers() {
  std::lock_guard lock(mutex_);
  return transfers_;
}

bool fake_usb::wait_transfers(std::size_t n, int timeout_ms) {
  std::unique_lock lock(mutex_);
  return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return transfers_.size() >= n; });
}

int fake_usb::references_held() {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& d : devices_) {
    n += d->refs;
  }
  return n;
}

int fake_usb::open_handles() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(handles_.size());
}

int fake_usb::init() { return 0; }
void fake_usb::exit() {}

int fake_usb::get_device_list(std::vector<vl_usb_raw_device*>* out) {
  std::lock_guard lock(mutex_);
  for (const auto& d : devices_) {
    ++d->refs;
    out->push_back(reinterpret_cast<vl_usb_raw_device*>(d.get()));
  }
  return 0;
}

void fake_usb::ref_device(vl_usb_raw_device* d) {
  std::lock_guard lock(mutex_);
  ++reinterpret_cast<device*>(d)->refs;
}

void fake_usb::unref_device(vl_usb_raw_device* d) {
  std::lock_guard lock(mutex_);
  --reinterpret_cast<device*>(d)->refs;
}

int fake_usb::get_device_descriptor(vl_usb_raw_device* d, vl_usb_descriptor* out) {
  const fake_device_spec& spec = reinterpret_cast<device*>(d)->spec;
  out->vendor_id = spec.vid;
  out->product_id = spec.pid;
  out->manufacturer_index = spec.manufacturer ? MANUFACTURER : 0;
  out->product_index = spec.product ? PRODUCT : 0;
  out->serial_index = spec.serial ? SERIAL : 0;
  return 0;
}

int fake_usb::open(vl_usb_raw_device* d, vl_usb_raw_handle** handle) {
  std::lock_guard lock(mutex_);
  auto* dev = reinterpret_cast<device*>(d);
  if (dev->spec.open_error) {
    return dev->spec.open_error;
  }
  handles_.push_back(std::make_unique<handle_t>(handle_t{dev}));
  connected_ = dev;
  *handle = reinterpret_cast<vl_usb_raw_handle*>(handles_.back().get());
  return 0;
}

void fake_usb::close(vl_usb_raw_handle* handle) {
  std::lock_guard lock(mutex_);
  std::erase_if(handles_, [&](const auto& h) { return h.get() == reinterpret_cast<handle_t*>(handle); });
}

int fake_usb::get_string_ascii(vl_usb_raw_handle* handle, std::uint8_t index, char* buf, int size) {
  const fake_device_spec& spec = reinterpret_cast<handle_t*>(handle)->dev->spec;
  const std::optional<std::string>& s = index == SERIAL    ? spec.serial
                                        : index == PRODUCT ? spec.product
                                                           : spec.manufacturer;
  if (!s) {
    return VL_USB_ERROR_IO;
  }
  int n = static_cast<int>(s->size()) < size - 1 ? static_cast<int>(s->size()) : size - 1;
  std::memcpy(buf, s->data(), static_cast<std::size_t>(n));
  buf[n] = '\0';
  return n;
}

int fake_usb::control_transfer(vl_usb_raw_handle*, std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                               std::uint16_t index, const std::uint8_t* data, std::uint16_t length,
                               unsigned timeout_ms) {
  std::lock_guard lock(mutex_);
  transfers_.push_back({request_type, request, value, index,
                        data ? std::vector<std::uint8_t>(data, data + length) : std::vector<std::uint8_t>{},
                        timeout_ms});
  cond_.notify_all();
  auto it = failures_.find(request);
  if (it != failures_.end() && it->second.count != 0) {
    if (it->second.count > 0) {
      --it->second.count;
    }
    return it->second.error;
  }
  return length;
}

int fake_usb::hotplug_register_left(std::uint16_t, std::uint16_t, vl_usb_hotplug_fn fn, void* userdata, int* handle) {
  std::lock_guard lock(mutex_);
  registered_ = true;
  hotplug_fn_ = fn;
  hotplug_userdata_ = userdata;
  *handle = 1;
  return 0;
}

void fake_usb::hotplug_deregister(int) {
  std::lock_guard lock(mutex_);
  registered_ = false;
  cond_.notify_all();
}

// Like libusb's: returns after an event or a short while, whichever comes first.
int fake_usb::handle_events() {
  std::unique_lock lock(mutex_);
  cond_.wait_for(lock, std::chrono::milliseconds(100), [&] { return pending_leave_ || !registered_; });
  if (pending_leave_ && registered_) {
    pending_leave_ = false;
    vl_usb_hotplug_fn fn = hotplug_fn_;
    void* userdata = hotplug_userdata_;
    auto* dev = reinterpret_cast<vl_usb_raw_device*>(connected_);
    lock.unlock();
    fn(dev, userdata);
  }
  return 0;
}

const char* fake_usb::strerror(int error) {
  switch (error) {
    case VL_USB_ERROR_IO:
      return "Input/Output Error";
    case VL_USB_ERROR_NO_DEVICE:
      return "No such device (it may have been disconnected)";
    case VL_USB_ERROR_TIMEOUT:
      return "Operation timed out";
    default:
      return "Other error";
  }
}

}  // namespace hidtest
