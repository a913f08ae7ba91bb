#include "hid/hid_gamepad.h"

#include "util/log.h"

namespace kxmirror {

// A game pad with a physical collection: X, Y, Rx, Ry as 16-bit values 0 to 65535, Z and Rz
// (the triggers) 0 to 32767, 16 one-bit buttons, and a 4-bit hat switch 1 to 8 with a null
// state.
const std::uint8_t VL_HID_GAMEPAD_REPORT_DESC[] = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0xA1, 0x00, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x33,
    0x09, 0x34, 0x15, 0x00, 0x27, 0xFF, 0xFF, 0x00, 0x00, 0x75, 0x10, 0x95, 0x04, 0x81, 0x02, 0x05,
    0x01, 0x09, 0x32, 0x09, 0x35, 0x15, 0x00, 0x26, 0xFF, 0x7F, 0x75, 0x10, 0x95, 0x02, 0x81, 0x02,
    0x05, 0x09, 0x19, 0x01, 0x29, 0x10, 0x15, 0x00, 0x25, 0x01, 0x95, 0x10, 0x75, 0x01, 0x81, 0x02,
    0x05, 0x01, 0x09, 0x39, 0x15, 0x01, 0x25, 0x08, 0x75, 0x04, 0x95, 0x01, 0x81, 0x42, 0xC0, 0xC0,
};
const std::size_t VL_HID_GAMEPAD_REPORT_DESC_SIZE = sizeof(VL_HID_GAMEPAD_REPORT_DESC);

namespace {

// Report bits by window-library button (south 0 to d-pad right 14); 15 has none.
constexpr std::uint32_t BUTTON_MASKS[16] = {
    1, 2, 8, 16, 0x400, 0x1000, 0x800, 0x2000, 0x4000, 0x40, 0x80, 0x10000, 0x20000, 0x40000, 0x80000, 0,
};

std::uint16_t hid_id_of(std::size_t slot) { return static_cast<std::uint16_t>(VL_HID_ID_GAMEPAD_FIRST + slot); }

vl_hid_gamepad_slot* find_slot(vl_hid_gamepad* hid, std::uint32_t gamepad_id, std::size_t* index) {
  for (std::size_t i = 0; i < VL_HID_MAX_GAMEPADS; ++i) {
    if (hid->slots[i].gamepad_id == gamepad_id) {
      *index = i;
      return &hid->slots[i];
    }
  }
  return nullptr;
}

// Up wins over down and left over right when both are held; 0 is the null state.
std::uint8_t hat_of(std::uint32_t buttons) {
  bool up = buttons & VL_HID_GAMEPAD_DPAD_UP;
  bool down = buttons & VL_HID_GAMEPAD_DPAD_DOWN;
  bool left = buttons & VL_HID_GAMEPAD_DPAD_LEFT;
  bool right = buttons & VL_HID_GAMEPAD_DPAD_RIGHT;
  if (up) {
    return left ? 8 : right ? 2 : 1;
  }
  if (down) {
    return left ? 6 : right ? 4 : 5;
  }
  return left ? 7 : right ? 3 : 0;
}

void put_u16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

void report_of(const vl_hid_gamepad_slot& slot, std::size_t index, vl_hid_input* input) {
  *input = {};
  input->hid_id = hid_id_of(index);
  input->size = VL_HID_GAMEPAD_INPUT_SIZE;
  put_u16(&input->data[0], slot.axis_left_x);
  put_u16(&input->data[2], slot.axis_left_y);
  put_u16(&input->data[4], slot.axis_right_x);
  put_u16(&input->data[6], slot.axis_right_y);
  put_u16(&input->data[8], slot.axis_left_trigger);
  put_u16(&input->data[10], slot.axis_right_trigger);
  put_u16(&input->data[12], static_cast<std::uint16_t>(slot.buttons));
  input->data[14] = hat_of(slot.buttons);
}

}  // namespace

void vl_hid_gamepad_init(vl_hid_gamepad* hid) { *hid = {}; }

bool vl_hid_gamepad_generate_open(vl_hid_gamepad* hid, vl_hid_open* open, std::uint32_t gamepad_id) {
  std::size_t index = 0;
  vl_hid_gamepad_slot* slot = find_slot(hid, 0, &index);
  if (!slot) {
    LOGW("No gamepad slot available for new gamepad %u", gamepad_id);
    return false;
  }
  *slot = {};
  slot->gamepad_id = gamepad_id;
  open->hid_id = hid_id_of(index);
  open->report_desc = VL_HID_GAMEPAD_REPORT_DESC;
  open->report_desc_size = VL_HID_GAMEPAD_REPORT_DESC_SIZE;
  return true;
}

bool vl_hid_gamepad_generate_close(vl_hid_gamepad* hid, vl_hid_close* close, std::uint32_t gamepad_id) {
  std::size_t index = 0;
  vl_hid_gamepad_slot* slot = gamepad_id ? find_slot(hid, gamepad_id, &index) : nullptr;
  if (!slot) {
    LOGW("Unknown gamepad removed %u", gamepad_id);
    return false;
  }
  *slot = {};
  close->hid_id = hid_id_of(index);
  return true;
}

bool vl_hid_gamepad_generate_input_from_button(vl_hid_gamepad* hid, vl_hid_input* input,
                                               const vl_gamepad_button_event* event) {
  if (event->button > 15) {
    return false;
  }
  std::size_t index = 0;
  vl_hid_gamepad_slot* slot = event->gamepad_id ? find_slot(hid, event->gamepad_id, &index) : nullptr;
  if (!slot) {
    LOGW("Button event for unknown gamepad %u", event->gamepad_id);
    return false;
  }
  std::uint32_t mask = BUTTON_MASKS[event->button];
  if (!mask) {
    return false;
  }
  if (event->action == VL_ACTION_DOWN) {
    slot->buttons |= mask;
  } else {
    slot->buttons &= ~mask;
  }
  report_of(*slot, index, input);
  return true;
}

bool vl_hid_gamepad_generate_input_from_axis(vl_hid_gamepad* hid, vl_hid_input* input,
                                             const vl_gamepad_axis_event* event) {
  std::size_t index = 0;
  vl_hid_gamepad_slot* slot = event->gamepad_id ? find_slot(hid, event->gamepad_id, &index) : nullptr;
  if (!slot) {
    LOGW("Axis event for unknown gamepad %u", event->gamepad_id);
    return false;
  }
  auto stick = static_cast<std::uint16_t>(event->value + 0x8000);
  auto trigger = static_cast<std::uint16_t>(event->value < 0 ? 0 : event->value);
  switch (event->axis) {
    case VL_GAMEPAD_AXIS_LEFTX:
      slot->axis_left_x = stick;
      break;
    case VL_GAMEPAD_AXIS_LEFTY:
      slot->axis_left_y = stick;
      break;
    case VL_GAMEPAD_AXIS_RIGHTX:
      slot->axis_right_x = stick;
      break;
    case VL_GAMEPAD_AXIS_RIGHTY:
      slot->axis_right_y = stick;
      break;
    case VL_GAMEPAD_AXIS_LEFT_TRIGGER:
      slot->axis_left_trigger = trigger;
      break;
    case VL_GAMEPAD_AXIS_RIGHT_TRIGGER:
      slot->axis_right_trigger = trigger;
      break;
    default:
      return false;
  }
  report_of(*slot, index, input);
  return true;
}

}  // namespace kxmirror
