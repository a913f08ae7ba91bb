#pragma once
// The accessory sink: HID devices registered over the accessory channel (aoa mode).

#include "input/hid_sink.h"
#include "usb/aoa_hid.h"

namespace kxmirror {

struct vl_aoa_sink {
  vl_hid_sink sink;  // first: the sink's address is this record's
  vl_aoa* aoa = nullptr;
};

void vl_aoa_sink_init(vl_aoa_sink* sink, vl_aoa* aoa);

}  // namespace kxmirror
