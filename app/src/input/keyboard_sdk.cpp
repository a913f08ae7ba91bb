#include "input/keyboard_sdk.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "util/log.h"

namespace kxmirror {
namespace {

struct key_map {
  std::uint32_t from;  // window-library keycode
  std::uint32_t to;    // Android key code
};

constexpr key_map SPECIAL_KEYS[] = {
    {0x0D, 66},         // Return
    {0x40000058, 160},  // keypad Enter
    {0x1B, 111},        // Escape
    {0x08, 67},         // Backspace
    {0x09, 61},         // Tab
    {0x4000004B, 92},   // Page Up
    {0x7F, 112},        // Delete
    {0x4000004A, 122},  // Home
    {0x4000004D, 123},  // End
    {0x4000004E, 93},   // Page Down
    {0x4000004F, 22},   // Right
    {0x40000050, 21},   // Left
    {0x40000051, 20},   // Down
    {0x40000052, 19},   // Up
    {0x400000E0, 113},  // left Ctrl
    {0x400000E4, 114},  // right Ctrl
    {0x400000E1, 59},   // left Shift
    {0x400000E5, 60},   // right Shift
    {0x400000E2, 57},   // left Alt
    {0x400000E6, 58},   // right Alt
    {0x400000E3, 117},  // left GUI
    {0x400000E7, 118},  // right GUI
};

// The keypad as navigation keys, when neither Shift nor Num Lock is on.
constexpr key_map KP_NAV_KEYS[] = {
    {0x40000062, 124}, {0x40000059, 123}, {0x4000005A, 20}, {0x4000005B, 93}, {0x4000005C, 21},
    {0x4000005E, 22},  {0x4000005F, 122}, {0x40000060, 19}, {0x40000061, 92}, {0x40000063, 112},
};

constexpr key_map NUMBERS_PUNCT_KEYS[] = {
    {0x23, 18},        {0x25, 56},        {0x27, 75},        {0x2A, 17},        {0x2B, 81},        {0x2C, 55},
    {0x2D, 69},        {0x2E, 56},        {0x2F, 76},        {0x30, 7},         {0x31, 8},         {0x32, 9},
    {0x33, 10},        {0x34, 11},        {0x35, 12},        {0x36, 13},        {0x37, 14},        {0x38, 15},
    {0x39, 16},        {0x3B, 74},        {0x3D, 70},        {0x40, 77},        {0x5B, 71},        {0x5C, 73},
    {0x5D, 72},        {0x60, 68},        {0x40000059, 145}, {0x4000005A, 146}, {0x4000005B, 147}, {0x4000005C, 148},
    {0x4000005D, 149}, {0x4000005E, 150}, {0x4000005F, 151}, {0x40000060, 152}, {0x40000061, 153}, {0x40000062, 144},
    {0x40000054, 154}, {0x40000055, 155}, {0x40000056, 156}, {0x40000057, 157}, {0x40000063, 158}, {0x40000067, 161},
    {0x400000B6, 162}, {0x400000B7, 163},
};

template <std::size_t N>
bool find(const key_map (&table)[N], std::uint32_t from, std::uint32_t* to) {
  for (const key_map& m : table) {
    if (m.from == from) {
      *to = m.to;
      return true;
    }
  }
  return false;
}

// "a" to "z" and space.
bool find_alphaspace(std::uint32_t from, std::uint32_t* to) {
  if (from >= 0x61 && from <= 0x7A) {
    *to = 29 + (from - 0x61);
    return true;
  }
  if (from == 0x20) {
    *to = 62;
    return true;
  }
  return false;
}

bool convert_keycode(std::uint32_t from, std::uint16_t mods, vl_key_inject_mode mode, std::uint32_t* to) {
  if (find(SPECIAL_KEYS, from, to)) {
    return true;
  }
  if (!(mods & (VL_KMOD_SHIFT | VL_KMOD_NUM)) && find(KP_NAV_KEYS, from, to)) {
    return true;
  }
  if (mode == VL_KEY_INJECT_MODE_TEXT) {
    // Ctrl+letter is a shortcut on the device, not a character.
    return (mods & VL_KMOD_CTRL) && find_alphaspace(from, to);
  }
  if (find_alphaspace(from, to)) {
    return true;
  }
  return mode == VL_KEY_INJECT_MODE_RAW && find(NUMBERS_PUNCT_KEYS, from, to);
}

vl_keyboard_sdk* from_processor(vl_key_processor* kp) { return reinterpret_cast<vl_keyboard_sdk*>(kp); }

void process_key(vl_key_processor* kp, const vl_key_event* event, std::uint64_t ack_to_wait) {
  // Key messages travel on the control socket behind the clipboard message: no wait is needed.
  (void)ack_to_wait;
  vl_keyboard_sdk* kb = from_processor(kp);
  if (event->repeat) {
    if (!kb->forward_key_repeat) {
      return;
    }
    ++kb->repeat;
  } else {
    kb->repeat = 0;
  }

  std::uint32_t keycode = 0;
  if (!convert_keycode(event->keycode, event->mods_state, kb->key_inject_mode, &keycode)) {
    return;
  }
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_KEY;
  msg.inject_keycode.action = event->action == VL_ACTION_DOWN ? VL_KEY_ACTION_DOWN : VL_KEY_ACTION_UP;
  msg.inject_keycode.keycode = keycode;
  msg.inject_keycode.repeat = kb->repeat;
  msg.inject_keycode.metastate = vl_keyboard_sdk_convert_meta_state(event->mods_state);
  if (!vl_controller_push_msg(kb->controller, &msg)) {
    LOGW("Could not request 'inject keycode'");
  }
}

bool is_ascii_letter_or_space(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' '; }

void process_text(vl_key_processor* kp, const vl_text_event* event) {
  vl_keyboard_sdk* kb = from_processor(kp);
  if (kb->key_inject_mode == VL_KEY_INJECT_MODE_RAW) {
    return;
  }
  // Letters and space already went as key events.
  if (kb->key_inject_mode == VL_KEY_INJECT_MODE_MIXED && is_ascii_letter_or_space(event->text[0])) {
    return;
  }
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_TEXT;
  msg.inject_text.text = strdup(event->text);
  if (!msg.inject_text.text) {
    LOGW("Could not strdup input text");
    return;
  }
  if (!vl_controller_push_msg(kb->controller, &msg)) {
    std::free(msg.inject_text.text);
    LOGW("Could not request 'inject text'");
  }
}

const vl_key_processor_ops OPS = {process_key, process_text};

}  // namespace

std::uint32_t vl_keyboard_sdk_convert_meta_state(std::uint16_t mods) {
  struct bit_map {
    std::uint16_t mod;
    std::uint32_t meta;
  };
  constexpr bit_map MAP[] = {
      {VL_KMOD_LSHIFT, 0x40},  {VL_KMOD_RSHIFT, 0x80},   {VL_KMOD_LCTRL, 0x2000}, {VL_KMOD_RCTRL, 0x4000},
      {VL_KMOD_LALT, 0x10},    {VL_KMOD_RALT, 0x20},     {VL_KMOD_LGUI, 0x20000}, {VL_KMOD_RGUI, 0x40000},
      {VL_KMOD_NUM, 0x200000}, {VL_KMOD_CAPS, 0x100000},
  };
  std::uint32_t meta = 0;
  for (const bit_map& m : MAP) {
    if (mods & m.mod) {
      meta |= m.meta;
    }
  }
  if (meta & (0x40 | 0x80)) {
    meta |= 0x1;  // META_SHIFT_ON
  }
  if (meta & (0x2000 | 0x4000)) {
    meta |= 0x1000;  // META_CTRL_ON
  }
  if (meta & (0x10 | 0x20)) {
    meta |= 0x2;  // META_ALT_ON
  }
  if (meta & (0x20000 | 0x40000)) {
    meta |= 0x10000;  // META_META_ON
  }
  return meta;
}

void vl_keyboard_sdk_init(vl_keyboard_sdk* kb, vl_controller* controller, vl_key_inject_mode key_inject_mode,
                          bool forward_key_repeat) {
  kb->controller = controller;
  kb->key_inject_mode = key_inject_mode;
  kb->forward_key_repeat = forward_key_repeat;
  kb->repeat = 0;
  kb->key_processor.async_paste = false;
  kb->key_processor.hid = false;
  kb->key_processor.ops = &OPS;
}

}  // namespace kxmirror
