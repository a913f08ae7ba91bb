#include "hid/hid_keyboard.h"

#include "util/log.h"

namespace kxmirror {

// A Generic Desktop keyboard: 8 modifier bits, a constant byte, 5 LED output bits and 3 of
// padding, then an array of 6 key usages 0 to 101.
const std::uint8_t VL_HID_KEYBOARD_REPORT_DESC[] = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x75, 0x08, 0x95, 0x01, 0x81, 0x01, 0x05, 0x08, 0x19, 0x01,
    0x29, 0x05, 0x75, 0x01, 0x95, 0x05, 0x91, 0x02, 0x75, 0x03, 0x95, 0x01, 0x91, 0x01, 0x05, 0x07,
    0x19, 0x00, 0x29, 0x65, 0x15, 0x00, 0x25, 0x65, 0x75, 0x08, 0x95, 0x06, 0x81, 0x00, 0xC0,
};
const std::size_t VL_HID_KEYBOARD_REPORT_DESC_SIZE = sizeof(VL_HID_KEYBOARD_REPORT_DESC);

namespace {

constexpr std::size_t MAX_KEYS = 6;
constexpr std::uint32_t USAGE_MODIFIER_FIRST = 0xE0;
constexpr std::uint32_t USAGE_MODIFIER_LAST = 0xE7;
constexpr std::uint8_t ERROR_ROLL_OVER = 0x01;

std::uint8_t modifiers_of(std::uint16_t mods) {
  struct bit {
    std::uint16_t sdl;
    std::uint8_t hid;
  };
  static constexpr bit BITS[] = {
      {VL_KMOD_LCTRL, 1 << 0}, {VL_KMOD_LSHIFT, 1 << 1}, {VL_KMOD_LALT, 1 << 2}, {VL_KMOD_LGUI, 1 << 3},
      {VL_KMOD_RCTRL, 1 << 4}, {VL_KMOD_RSHIFT, 1 << 5}, {VL_KMOD_RALT, 1 << 6}, {VL_KMOD_RGUI, 1 << 7},
  };
  std::uint8_t out = 0;
  for (const bit& b : BITS) {
    if (mods & b.sdl) {
      out |= b.hid;
    }
  }
  return out;
}

void input_init(vl_hid_input* input) {
  *input = {};
  input->hid_id = VL_HID_ID_KEYBOARD;
  input->size = VL_HID_KEYBOARD_INPUT_SIZE;
}

}  // namespace

void vl_hid_keyboard_init(vl_hid_keyboard* hid) { *hid = {}; }

void vl_hid_keyboard_generate_open(vl_hid_open* open) {
  open->hid_id = VL_HID_ID_KEYBOARD;
  open->report_desc = VL_HID_KEYBOARD_REPORT_DESC;
  open->report_desc_size = VL_HID_KEYBOARD_REPORT_DESC_SIZE;
}

void vl_hid_keyboard_generate_close(vl_hid_close* close) { close->hid_id = VL_HID_ID_KEYBOARD; }

bool vl_hid_keyboard_generate_input_from_key(vl_hid_keyboard* hid, vl_hid_input* input, const vl_key_event* event) {
  std::uint32_t scancode = event->scancode;
  bool modifier = scancode >= USAGE_MODIFIER_FIRST && scancode <= USAGE_MODIFIER_LAST;
  if (scancode >= VL_HID_KEYBOARD_KEYS && !modifier) {
    return false;
  }
  bool down = event->action == VL_ACTION_DOWN;
  if (!modifier) {
    hid->keys[scancode] = down;
    LOGV("keys[%02x] = %s", scancode, down ? "true" : "false");
  }

  input_init(input);
  input->data[0] = modifiers_of(event->mods_state);
  std::size_t count = 0;
  for (std::size_t usage = 0; usage < VL_HID_KEYBOARD_KEYS; ++usage) {
    if (!hid->keys[usage]) {
      continue;
    }
    if (count == MAX_KEYS) {
      // More keys than the report holds: the standard answer is ErrorRollOver in every slot.
      for (std::size_t i = 0; i < MAX_KEYS; ++i) {
        input->data[2 + i] = ERROR_ROLL_OVER;
      }
      break;
    }
    input->data[2 + count++] = static_cast<std::uint8_t>(usage);
  }
  LOGV("hid keyboard: key %-4s scancode=%02x (%u) mod=%02x", down ? "down" : "up", scancode, scancode,
       unsigned{input->data[0]});
  return true;
}

bool vl_hid_keyboard_generate_input_from_mods(vl_hid_input* input, std::uint16_t mods_state) {
  bool num = mods_state & VL_KMOD_NUM;
  bool caps = mods_state & VL_KMOD_CAPS;
  if (!num && !caps) {
    return false;
  }
  input_init(input);
  std::size_t i = 2;
  if (caps) {
    input->data[i++] = VL_HID_KEYBOARD_USAGE_CAPS_LOCK;
  }
  if (num) {
    input->data[i++] = VL_HID_KEYBOARD_USAGE_NUM_LOCK;
  }
  return true;
}

}  // namespace kxmirror
