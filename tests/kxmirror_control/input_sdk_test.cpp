// The default keyboard and mouse: window-library events in, the control socket's bytes out,
// through a real controller on a socket pair.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "control/controller.h"
#include "control_support.h"
#include "input/keyboard_sdk.h"
#include "input/mouse_sdk.h"

namespace kxmirror {
namespace {

using testing::control_pair;
using testing::end_recorder;

void on_ended(vl_controller*, bool error, void* userdata) { static_cast<end_recorder*>(userdata)->report(error); }
const vl_controller_callbacks CBS = {on_ended};

std::string hex8(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof(b), "%02x", v & 0xFF);
  return b;
}
std::string hex16(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof(b), "%04x", v & 0xFFFF);
  return b;
}
std::string hex32(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof(b), "%08x", static_cast<unsigned>(v));
  return b;
}

std::string key_hex(unsigned action, std::uint32_t keycode, std::uint32_t repeat, std::uint32_t meta) {
  return "00" + hex8(action) + hex32(keycode) + hex32(repeat) + hex32(meta);
}
std::string text_hex(const std::string& text) {
  std::string out = "01" + hex32(static_cast<std::uint32_t>(text.size()));
  for (unsigned char c : text) {
    out += hex8(c);
  }
  return out;
}
// Pointer id, position (x, y in a 1080 x 2400 frame), pressure as 16-bit fixed point.
std::string touch_hex(unsigned action, const std::string& pointer, int x, int y, unsigned pressure,
                      std::uint32_t action_button, std::uint32_t buttons) {
  return "02" + hex8(action) + pointer + hex32(static_cast<std::uint32_t>(x)) + hex32(static_cast<std::uint32_t>(y)) +
         "0438" + "0960" + hex16(pressure) + hex32(action_button) + hex32(buttons);
}
const std::string MOUSE = "ffffffffffffffff";
const std::string FINGER_7 = "0000000000000007";

constexpr vl_size FRAME = {1080, 2400};

vl_key_event key(vl_action action, std::uint32_t keycode, std::uint16_t mods = 0, bool repeat = false) {
  return {action, keycode, 4, mods, repeat};
}

struct devices {
  vl_keyboard_sdk kb;
  vl_mouse_sdk mouse;

  void press(std::uint32_t keycode, std::uint16_t mods = 0) {
    vl_key_event down = key(VL_ACTION_DOWN, keycode, mods);
    vl_key_event up = key(VL_ACTION_UP, keycode, mods);
    kb.key_processor.ops->process_key(&kb.key_processor, &down, 0);
    kb.key_processor.ops->process_key(&kb.key_processor, &up, 0);
  }
  void send(const vl_key_event& event) { kb.key_processor.ops->process_key(&kb.key_processor, &event, 0); }
  void text(const char* text) {
    vl_text_event event{text};
    kb.key_processor.ops->process_text(&kb.key_processor, &event);
  }
  void click(vl_action action, std::uint8_t button, std::uint8_t state) {
    vl_mouse_click_event event{{FRAME, {100, 200}}, action, button, VL_POINTER_ID_MOUSE, state};
    mouse.mouse_processor.ops->process_mouse_click(&mouse.mouse_processor, &event);
  }
  void motion(std::uint8_t state) {
    vl_mouse_motion_event event{{FRAME, {10, 20}}, VL_POINTER_ID_MOUSE, 1, 1, state};
    mouse.mouse_processor.ops->process_mouse_motion(&mouse.mouse_processor, &event);
  }
};

struct sdk_case {
  const char* name;
  vl_key_inject_mode mode;
  bool forward_repeat;
  bool hover;
  std::function<void(devices&)> input;
  std::string expected;
};

constexpr std::uint32_t KEY_A = 'a';
constexpr std::uint32_t KP_8 = 0x40000060;

const sdk_case CASES[] = {
    {"mixed: a goes as key 29, its text is dropped", VL_KEY_INJECT_MODE_MIXED, true, true,
     [](devices& d) {
       d.press(KEY_A);
       d.text("a");
     },
     key_hex(0, 29, 0, 0) + key_hex(1, 29, 0, 0)},
    {"mixed: e-acute goes as text only", VL_KEY_INJECT_MODE_MIXED, true, true,
     [](devices& d) {
       d.press(0xE9);
       d.text("\xC3\xA9");
     },
     text_hex("\xC3\xA9")},
    {"text mode: Ctrl+A is key 29 with ctrl meta, a alone is text", VL_KEY_INJECT_MODE_TEXT, true, true,
     [](devices& d) {
       d.send(key(VL_ACTION_DOWN, KEY_A, VL_KMOD_LCTRL));
       d.press(KEY_A);
       d.text("a");
     },
     key_hex(0, 29, 0, 0x3000) + text_hex("a")},
    {"raw mode: 1 is key 8, text is dropped", VL_KEY_INJECT_MODE_RAW, true, true,
     [](devices& d) {
       d.send(key(VL_ACTION_DOWN, '1'));
       d.text("1");
     },
     key_hex(0, 8, 0, 0)},
    {"keypad 8 without Num Lock is up", VL_KEY_INJECT_MODE_MIXED, true, true,
     [](devices& d) { d.send(key(VL_ACTION_DOWN, KP_8)); }, key_hex(0, 19, 0, 0)},
    {"keypad 8 with Num Lock in raw mode is 152", VL_KEY_INJECT_MODE_RAW, true, true,
     [](devices& d) { d.send(key(VL_ACTION_DOWN, KP_8, VL_KMOD_NUM)); }, key_hex(0, 152, 0, 0x200000)},
    {"keypad 8 with Num Lock in mixed mode sends no key", VL_KEY_INJECT_MODE_MIXED, true, true,
     [](devices& d) { d.send(key(VL_ACTION_DOWN, KP_8, VL_KMOD_NUM)); }, ""},
    {"repeats count 1 2 3 and a new press resets", VL_KEY_INJECT_MODE_MIXED, true, true,
     [](devices& d) {
       d.send(key(VL_ACTION_DOWN, 0x0D));
       for (int i = 0; i < 3; ++i) {
         d.send(key(VL_ACTION_DOWN, 0x0D, 0, true));
       }
       d.send(key(VL_ACTION_DOWN, 0x0D));
     },
     key_hex(0, 66, 0, 0) + key_hex(0, 66, 1, 0) + key_hex(0, 66, 2, 0) + key_hex(0, 66, 3, 0) + key_hex(0, 66, 0, 0)},
    {"repeats dropped without repeat forwarding", VL_KEY_INJECT_MODE_MIXED, false, true,
     [](devices& d) {
       d.send(key(VL_ACTION_DOWN, 0x0D));
       d.send(key(VL_ACTION_DOWN, 0x0D, 0, true));
     },
     key_hex(0, 66, 0, 0)},
    {"left Shift with right Alt is meta 0x63", VL_KEY_INJECT_MODE_MIXED, true, true,
     [](devices& d) { d.send(key(VL_ACTION_DOWN, KEY_A, VL_KMOD_LSHIFT | VL_KMOD_RALT)); }, key_hex(0, 29, 0, 0x63)},
    {"GUI, Caps Lock carried; Mode and Scroll Lock are not", VL_KEY_INJECT_MODE_MIXED, true, true,
     [](devices& d) { d.send(key(VL_ACTION_DOWN, KEY_A, VL_KMOD_RGUI | VL_KMOD_CAPS | 0x4000 | 0x8000)); },
     key_hex(0, 29, 0, 0x40000 | 0x10000 | 0x100000)},
    {"long text is cut to 300 bytes", VL_KEY_INJECT_MODE_TEXT, true, true,
     [](devices& d) { d.text(std::string(1000, '7').c_str()); }, text_hex(std::string(300, '7'))},
    {"right click is the secondary button", VL_KEY_INJECT_MODE_MIXED, true, true,
     [](devices& d) {
       d.click(VL_ACTION_DOWN, VL_MOUSE_BUTTON_RIGHT, VL_MOUSE_BUTTON_RIGHT);
       d.click(VL_ACTION_UP, VL_MOUSE_BUTTON_RIGHT, 0);
     },
     touch_hex(0, MOUSE, 100, 200, 0xFFFF, 2, 2) + touch_hex(1, MOUSE, 100, 200, 0, 2, 0)},
    {"middle, back and forward buttons", VL_KEY_INJECT_MODE_MIXED, true, true,
     [](devices& d) {
       d.click(VL_ACTION_DOWN, VL_MOUSE_BUTTON_MIDDLE,
               VL_MOUSE_BUTTON_MIDDLE | VL_MOUSE_BUTTON_X1 | VL_MOUSE_BUTTON_X2);
     },
     touch_hex(0, MOUSE, 100, 200, 0xFFFF, 4, 4 | 8 | 16)},
    {"motion hovers with no button, moves with one", VL_KEY_INJECT_MODE_MIXED, true, true,
     [](devices& d) {
       d.motion(0);
       d.motion(VL_MOUSE_BUTTON_LEFT);
     },
     touch_hex(7, MOUSE, 10, 20, 0xFFFF, 0, 0) + touch_hex(2, MOUSE, 10, 20, 0xFFFF, 0, 1)},
    {"no hover: motion without buttons sends nothing", VL_KEY_INJECT_MODE_MIXED, true, false,
     [](devices& d) {
       d.motion(0);
       d.motion(VL_MOUSE_BUTTON_LEFT);
     },
     touch_hex(2, MOUSE, 10, 20, 0xFFFF, 0, 1)},
    {"wheel keeps its amounts and the buttons", VL_KEY_INJECT_MODE_MIXED, true, true,
     [](devices& d) {
       vl_mouse_scroll_event event{{FRAME, {5, 6}}, 8.0f, -16.0f, VL_MOUSE_BUTTON_RIGHT};
       d.mouse.mouse_processor.ops->process_mouse_scroll(&d.mouse.mouse_processor, &event);
     },
     "03" + hex32(5) + hex32(6) + "04380960" + "4000" + "8000" + hex32(2)},
    {"touch down, move, up keep the finger and pressure", VL_KEY_INJECT_MODE_MIXED, true, true,
     [](devices& d) {
       const vl_touch_action actions[] = {VL_TOUCH_ACTION_DOWN, VL_TOUCH_ACTION_MOVE, VL_TOUCH_ACTION_UP};
       for (vl_touch_action a : actions) {
         vl_touch_event event{{FRAME, {30, 40}}, a, 7, 0.5f};
         d.mouse.mouse_processor.ops->process_touch(&d.mouse.mouse_processor, &event);
       }
     },
     touch_hex(0, FINGER_7, 30, 40, 0x8000, 0, 0) + touch_hex(2, FINGER_7, 30, 40, 0x8000, 0, 0) +
         touch_hex(1, FINGER_7, 30, 40, 0x8000, 0, 0)},
};

TEST(InputSdkTest, EventsBecomeTheseBytes) {
  net_ignore_broken_pipe();
  for (const sdk_case& c : CASES) {
    SCOPED_TRACE(c.name);
    control_pair pair;
    ASSERT_TRUE(pair.ok());
    vl_controller controller;
    end_recorder ends;
    ASSERT_TRUE(vl_controller_init(&controller, pair.client, &CBS, &ends));
    ASSERT_TRUE(vl_controller_start(&controller));

    devices d;
    vl_keyboard_sdk_init(&d.kb, &controller, c.mode, c.forward_repeat);
    vl_mouse_sdk_init(&d.mouse, &controller, c.hover);
    c.input(d);
    // A collapse-panels marker (one byte, 07) comes right after the expected bytes only when the
    // input sent nothing more.
    vl_control_msg marker{};
    marker.type = VL_CONTROL_MSG_TYPE_COLLAPSE_PANELS;
    ASSERT_TRUE(vl_controller_push_msg(&controller, &marker));

    std::size_t n = c.expected.size() / 2 + 1;
    std::optional<std::string> got = pair.read_hex(n);
    EXPECT_EQ(got.value_or("(timed out)"), c.expected + "07");

    vl_controller_stop(&controller);
    net_interrupt(pair.client);
    vl_controller_join(&controller);
    vl_controller_destroy(&controller);
  }
}

TEST(InputSdkTest, MetaStateAddsTheCombinedBits) {
  struct meta_case {
    const char* name;
    std::uint16_t mods;
    std::uint32_t meta;
  };
  const meta_case cases[] = {
      {"none", 0, 0},
      {"right shift", VL_KMOD_RSHIFT, 0x80 | 0x1},
      {"right ctrl", VL_KMOD_RCTRL, 0x4000 | 0x1000},
      {"left alt", VL_KMOD_LALT, 0x10 | 0x2},
      {"left gui", VL_KMOD_LGUI, 0x20000 | 0x10000},
      {"num lock alone", VL_KMOD_NUM, 0x200000},
  };
  for (const meta_case& c : cases) {
    EXPECT_EQ(vl_keyboard_sdk_convert_meta_state(c.mods), c.meta) << c.name;
  }
}

}  // namespace
}  // namespace kxmirror
