#include "usb/aoa_sink.h"

#include "util/log.h"

namespace kxmirror {
namespace {

vl_aoa* aoa_of(vl_hid_sink* sink) { return reinterpret_cast<vl_aoa_sink*>(sink)->aoa; }

bool open_device(vl_hid_sink* sink, const vl_hid_device& device, const vl_hid_open& open) {
  if (!vl_aoa_push_open(aoa_of(sink), &open, device.required)) {
    LOGW("Could not push AOA HID open (%s)", device.name);
    return false;
  }
  return true;
}

void close_device(vl_hid_sink* sink, const vl_hid_device& device, const vl_hid_close& close) {
  if (!vl_aoa_push_close(aoa_of(sink), &close)) {
    LOGW("Could not push AOA HID close (%s)", device.name);
  }
}

void send_input(vl_hid_sink* sink, const vl_hid_input& input, const char* what) {
  if (!vl_aoa_push_input(aoa_of(sink), &input)) {
    LOGW("Could not push AOA HID input (%s)", what);
  }
}

const vl_hid_sink_ops OPS = {open_device, close_device, send_input};

}  // namespace

void vl_aoa_sink_init(vl_aoa_sink* sink, vl_aoa* aoa) {
  sink->aoa = aoa;
  sink->sink.ops = &OPS;
}

}  // namespace kxmirror
