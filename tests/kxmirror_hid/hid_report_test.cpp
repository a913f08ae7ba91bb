// The HID keyboard, mouse and gamepad: their report descriptors byte for byte and as walked by
// the test's own item reader, and the input reports built from input events.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hid/hid_gamepad.h"
#include "hid/hid_keyboard.h"
#include "hid/hid_mouse.h"
#include "hid_item_parser.h"
#include "support/log_capture.h"

namespace kxmirror {
namespace {

std::string hex(const std::uint8_t* data, std::size_t size) {
  std::string out;
  char b[4];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(b, sizeof(b), i ? " %02X" : "%02X", data[i]);
    out += b;
  }
  return out;
}
std::string hex(const vl_hid_input& in) { return hex(in.data, in.size); }

// ---- descriptors ---------------------------------------------------------------------------

struct descriptor_case {
  const char* name;
  const std::uint8_t* bytes;
  std::size_t size;
  std::string expected;
};

TEST(HidDescriptor, EachIsTheDeclaredBytes) {
  const descriptor_case cases[] = {
      {"keyboard", VL_HID_KEYBOARD_REPORT_DESC, VL_HID_KEYBOARD_REPORT_DESC_SIZE,
       "05 01 09 06 A1 01 05 07 19 E0 29 E7 15 00 25 01 "
       "75 01 95 08 81 02 75 08 95 01 81 01 05 08 19 01 "
       "29 05 75 01 95 05 91 02 75 03 95 01 91 01 05 07 "
       "19 00 29 65 15 00 25 65 75 08 95 06 81 00 C0"},
      {"mouse", VL_HID_MOUSE_REPORT_DESC, VL_HID_MOUSE_REPORT_DESC_SIZE,
       "05 01 09 02 A1 01 09 01 A1 00 05 09 19 01 29 05 "
       "15 00 25 01 95 05 75 01 81 02 95 01 75 03 81 01 "
       "05 01 09 30 09 31 09 38 15 81 25 7F 75 08 95 03 "
       "81 06 05 0C 0A 38 02 15 81 25 7F 75 08 95 01 81 "
       "06 C0 C0"},
      {"gamepad", VL_HID_GAMEPAD_REPORT_DESC, VL_HID_GAMEPAD_REPORT_DESC_SIZE,
       "05 01 09 05 A1 01 A1 00 05 01 09 30 09 31 09 33 "
       "09 34 15 00 27 FF FF 00 00 75 10 95 04 81 02 05 "
       "01 09 32 09 35 15 00 26 FF 7F 75 10 95 02 81 02 "
       "05 09 19 01 29 10 15 00 25 01 95 10 75 01 81 02 "
       "05 01 09 39 15 01 25 08 75 04 95 01 81 42 C0 C0"},
  };
  for (const descriptor_case& c : cases) {
    EXPECT_EQ(hex(c.bytes, c.size), c.expected) << c.name;
  }
  EXPECT_EQ(VL_HID_KEYBOARD_REPORT_DESC_SIZE, 63u);
  EXPECT_EQ(VL_HID_MOUSE_REPORT_DESC_SIZE, 67u);
  EXPECT_EQ(VL_HID_GAMEPAD_REPORT_DESC_SIZE, 80u);
}

hidtest::descriptor walk(const std::uint8_t* bytes, std::size_t size) {
  std::string error;
  std::optional<hidtest::descriptor> d = hidtest::parse(bytes, size, &error);
  EXPECT_TRUE(d) << error;
  return d.value_or(hidtest::descriptor{});
}

TEST(HidDescriptor, KeyboardDeclaresAnEightByteReportAndFiveLeds) {
  hidtest::descriptor d = walk(VL_HID_KEYBOARD_REPORT_DESC, VL_HID_KEYBOARD_REPORT_DESC_SIZE);
  EXPECT_EQ(d.application_page, 0x01u);
  EXPECT_EQ(d.application_usage, 0x06u);  // keyboard
  EXPECT_EQ(d.input_bits(), VL_HID_KEYBOARD_INPUT_SIZE * 8);
  EXPECT_EQ(d.output_bits(), 8u);
  ASSERT_EQ(d.fields.size(), 5u);
  const hidtest::field& mods = d.fields[0];
  EXPECT_EQ(mods.usage_page, 0x07u);
  EXPECT_EQ(mods.usage_min, 0xE0u);
  EXPECT_EQ(mods.usage_max, 0xE7u);
  EXPECT_TRUE(mods.variable());
  EXPECT_TRUE(d.fields[1].constant());
  const hidtest::field& leds = d.fields[2];
  EXPECT_EQ(leds.kind, hidtest::field::output);
  EXPECT_EQ(leds.usage_page, 0x08u);
  EXPECT_EQ(leds.report_count, 5u);  // Num Lock .. Kana
  const hidtest::field& keys = d.fields[4];
  EXPECT_FALSE(keys.variable());  // an array of usages
  EXPECT_EQ(keys.report_count, 6u);
  EXPECT_EQ(keys.usage_max, VL_HID_KEYBOARD_KEYS - 1);
  EXPECT_EQ(keys.logical_max, static_cast<std::int32_t>(VL_HID_KEYBOARD_KEYS - 1));
}

TEST(HidDescriptor, MouseDeclaresFiveButtonsAndFourRelativeBytes) {
  hidtest::descriptor d = walk(VL_HID_MOUSE_REPORT_DESC, VL_HID_MOUSE_REPORT_DESC_SIZE);
  EXPECT_EQ(d.application_usage, 0x02u);                               // mouse
  EXPECT_EQ(d.collections, (std::vector<std::uint32_t>{0x01, 0x00}));  // application, physical
  EXPECT_EQ(d.input_bits(), VL_HID_MOUSE_INPUT_SIZE * 8);
  ASSERT_EQ(d.fields.size(), 4u);
  EXPECT_EQ(d.fields[0].report_count, 5u);
  const hidtest::field& xyw = d.fields[2];
  EXPECT_EQ(xyw.usages, (std::vector<std::uint32_t>{0x30, 0x31, 0x38}));
  const hidtest::field& pan = d.fields[3];
  EXPECT_EQ(pan.usage_page, 0x0Cu);
  EXPECT_EQ(pan.usages, (std::vector<std::uint32_t>{0x0238}));
  for (const hidtest::field* f : {&xyw, &pan}) {
    EXPECT_TRUE(f->relative());
    EXPECT_EQ(f->logical_min, -127);
    EXPECT_EQ(f->logical_max, 127);
    EXPECT_EQ(f->report_size, 8u);
  }
}

TEST(HidDescriptor, GamepadDeclaresSticksTriggersButtonsAndANullableHat) {
  hidtest::descriptor d = walk(VL_HID_GAMEPAD_REPORT_DESC, VL_HID_GAMEPAD_REPORT_DESC_SIZE);
  EXPECT_EQ(d.application_usage, 0x05u);  // game pad
  // 116 bits: a report is padded to whole bytes, so the hat's byte carries it in its low 4 bits.
  EXPECT_EQ(d.input_bits(), 116u);
  EXPECT_EQ((d.input_bits() + 7) / 8, VL_HID_GAMEPAD_INPUT_SIZE);
  ASSERT_EQ(d.fields.size(), 4u);
  const hidtest::field& sticks = d.fields[0];
  EXPECT_EQ(sticks.usages, (std::vector<std::uint32_t>{0x30, 0x31, 0x33, 0x34}));
  EXPECT_EQ(sticks.logical_min, 0);
  EXPECT_EQ(sticks.logical_max, 65535);
  EXPECT_EQ(sticks.bits(), 64u);
  const hidtest::field& triggers = d.fields[1];
  EXPECT_EQ(triggers.usages, (std::vector<std::uint32_t>{0x32, 0x35}));
  EXPECT_EQ(triggers.logical_max, 32767);
  const hidtest::field& buttons = d.fields[2];
  EXPECT_EQ(buttons.usage_page, 0x09u);
  EXPECT_EQ(buttons.usage_max, 16u);
  EXPECT_EQ(buttons.bits(), 16u);
  const hidtest::field& hat = d.fields[3];
  EXPECT_EQ(hat.usages, (std::vector<std::uint32_t>{0x39}));
  EXPECT_EQ(hat.logical_min, 1);
  EXPECT_EQ(hat.logical_max, 8);
  EXPECT_TRUE(hat.null_state());
  EXPECT_EQ(hat.bits(), 4u);
}

TEST(HidDescriptor, TheItemReaderRefusesBrokenDescriptors) {
  struct broken {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const broken cases[] = {
      {"an item cut short", {0x05, 0x01, 0x27, 0xFF}},
      {"an unclosed collection", {0x05, 0x01, 0xA1, 0x01}},
      {"an end without a collection", {0xC0}},
  };
  for (const broken& c : cases) {
    std::string error;
    EXPECT_FALSE(hidtest::parse(c.bytes.data(), c.bytes.size(), &error)) << c.name;
  }
}

// ---- keyboard -------------------------------------------------------------------------------

vl_key_event key(bool down, std::uint32_t scancode, std::uint16_t mods = 0) {
  return {down ? VL_ACTION_DOWN : VL_ACTION_UP, 0, scancode, mods, false};
}

struct key_case {
  const char* name;
  std::vector<vl_key_event> events;
  std::string last_report;
};

TEST(HidKeyboard, ReportsFollowTheKeysHeld) {
  constexpr std::uint16_t RSHIFT = VL_KMOD_RSHIFT;
  const key_case cases[] = {
      {"one letter", {key(true, 0x04)}, "00 00 04 00 00 00 00 00"},
      {"usages in ascending order whatever the press order",
       {key(true, 0x16), key(true, 0x04)},
       "00 00 04 16 00 00 00 00"},
      {"a released key leaves the report",
       {key(true, 0x16), key(true, 0x04), key(false, 0x16)},
       "00 00 04 00 00 00 00 00"},
      {"six keys fit",
       {key(true, 4), key(true, 5), key(true, 6), key(true, 7), key(true, 8), key(true, 9)},
       "00 00 04 05 06 07 08 09"},
      {"seven keys roll over",
       {key(true, 4), key(true, 5), key(true, 6), key(true, 7), key(true, 8), key(true, 9), key(true, 10)},
       "00 00 01 01 01 01 01 01"},
      {"right Shift held with a key", {key(true, 0xE5, RSHIFT), key(true, 0x04, RSHIFT)}, "20 00 04 00 00 00 00 00"},
      {"releasing right Shift clears bit 5 and keeps the keys",
       {key(true, 0xE5, RSHIFT), key(true, 0x04, RSHIFT), key(false, 0xE5, 0)},
       "00 00 04 00 00 00 00 00"},
      {"every modifier bit in HID order",
       {key(
           true, 0x04,
           VL_KMOD_LCTRL | VL_KMOD_LSHIFT | VL_KMOD_LALT | VL_KMOD_LGUI | VL_KMOD_RCTRL | VL_KMOD_RALT | VL_KMOD_RGUI)},
       "DF 00 04 00 00 00 00 00"},
      {"the last key usage 0x65", {key(true, 0x65)}, "00 00 65 00 00 00 00 00"},
  };
  for (const key_case& c : cases) {
    vl_hid_keyboard kb;
    vl_hid_keyboard_init(&kb);
    vl_hid_input in;
    for (const vl_key_event& e : c.events) {
      ASSERT_TRUE(vl_hid_keyboard_generate_input_from_key(&kb, &in, &e)) << c.name;
    }
    EXPECT_EQ(in.hid_id, VL_HID_ID_KEYBOARD) << c.name;
    EXPECT_EQ(hex(in), c.last_report) << c.name;
  }
}

TEST(HidKeyboard, KeysBeyondTheTableGiveNoReport) {
  vl_hid_keyboard kb;
  vl_hid_keyboard_init(&kb);
  vl_hid_input in;
  for (std::uint32_t scancode : {0x66u, 0xDFu, 0xE8u, 0x10000u}) {
    vl_key_event e = key(true, scancode);
    EXPECT_FALSE(vl_hid_keyboard_generate_input_from_key(&kb, &in, &e)) << scancode;
  }
}

TEST(HidKeyboard, LockReportPressesCapsThenNum) {
  struct lock_case {
    const char* name;
    std::uint16_t mods;
    const char* report;  // null: none
  };
  const lock_case cases[] = {
      {"neither", VL_KMOD_LSHIFT, nullptr},
      {"caps", VL_KMOD_CAPS, "00 00 39 00 00 00 00 00"},
      {"num", VL_KMOD_NUM, "00 00 53 00 00 00 00 00"},
      {"both, caps first", VL_KMOD_CAPS | VL_KMOD_NUM | VL_KMOD_LCTRL, "00 00 39 53 00 00 00 00"},
  };
  for (const lock_case& c : cases) {
    vl_hid_input in;
    bool made = vl_hid_keyboard_generate_input_from_mods(&in, c.mods);
    EXPECT_EQ(made, c.report != nullptr) << c.name;
    if (made && c.report) {
      EXPECT_EQ(hex(in), c.report) << c.name;
    }
  }
}

TEST(HidKeyboard, VerboseLinesNameTheKey) {
  testing::log_capture logs(VL_LOG_LEVEL_VERBOSE);
  vl_hid_keyboard kb;
  vl_hid_keyboard_init(&kb);
  vl_hid_input in;
  vl_key_event e = key(true, 0x2C, VL_KMOD_LSHIFT);
  ASSERT_TRUE(vl_hid_keyboard_generate_input_from_key(&kb, &in, &e));
  EXPECT_EQ(logs.texts(),
            (std::vector<std::string>{"keys[2c] = true", "hid keyboard: key down scancode=2c (44) mod=02"}));
}

// ---- mouse ----------------------------------------------------------------------------------

TEST(HidMouse, MotionAndClickCarryTheButtonsInHidOrder) {
  vl_hid_input in;
  vl_mouse_motion_event motion{{}, 0, 300, -5, VL_MOUSE_BUTTON_RIGHT | VL_MOUSE_BUTTON_X2};
  vl_hid_mouse_generate_input_from_motion(&in, &motion);
  EXPECT_EQ(in.hid_id, VL_HID_ID_MOUSE);
  EXPECT_EQ(hex(in), "12 7F FB 00 00");  // right -> bit 1, 5th -> bit 4; x clamped to 127
  vl_mouse_motion_event far_left{{}, 0, -1000, 0, 0};
  vl_hid_mouse_generate_input_from_motion(&in, &far_left);
  EXPECT_EQ(hex(in), "00 81 00 00 00");  // -127
  vl_mouse_click_event click{{},
                             VL_ACTION_DOWN,
                             VL_MOUSE_BUTTON_MIDDLE,
                             0,
                             VL_MOUSE_BUTTON_LEFT | VL_MOUSE_BUTTON_MIDDLE | VL_MOUSE_BUTTON_X1};
  vl_hid_mouse_generate_input_from_click(&in, &click);
  EXPECT_EQ(hex(in), "0D 00 00 00 00");
}

TEST(HidMouse, ScrollStepsAccumulateAndClamp) {
  struct step {
    float h, v;
    const char* report;  // null: no report
  };
  struct scroll_case {
    const char* name;
    std::vector<step> steps;
    float residual_v;
  };
  const scroll_case cases[] = {
      {"0.4 three times: nothing, nothing, one notch",
       {{0, 0.4f, nullptr}, {0, 0.4f, nullptr}, {0, 0.4f, "00 00 00 01 00"}},
       0.2f},
      {"300 gives 127 and no residual", {{0, 300, "00 00 00 7F 00"}}, 0},
      {"-300 gives -127", {{0, -300, "00 00 00 81 00"}}, 0},
      {"-1.5 gives -1 and keeps -0.5", {{0, -1.5f, "00 00 00 FF 00"}}, -0.5f},
      {"a horizontal notch goes to the pan byte", {{-2, 0, "00 00 00 00 FE"}}, 0},
  };
  for (const scroll_case& c : cases) {
    vl_hid_mouse mouse;
    vl_hid_mouse_init(&mouse);
    for (const step& s : c.steps) {
      vl_hid_input in;
      vl_mouse_scroll_event e{{}, s.h, s.v, 0};
      bool made = vl_hid_mouse_generate_input_from_scroll(&mouse, &in, &e);
      ASSERT_EQ(made, s.report != nullptr) << c.name;
      if (s.report) {
        EXPECT_EQ(hex(in), s.report) << c.name;
      }
    }
    EXPECT_NEAR(mouse.residual_vscroll, c.residual_v, 1e-4) << c.name;
  }
}

// ---- gamepad --------------------------------------------------------------------------------

std::string pad_report(vl_hid_gamepad* pad, std::uint32_t id, std::uint8_t button, bool down) {
  vl_hid_input in;
  vl_gamepad_button_event e{id, down ? VL_ACTION_DOWN : VL_ACTION_UP, button};
  if (!vl_hid_gamepad_generate_input_from_button(pad, &in, &e)) {
    return "none";
  }
  return hex(in);
}

std::string axis_report(vl_hid_gamepad* pad, std::uint32_t id, std::uint8_t axis, std::int16_t value) {
  vl_hid_input in;
  vl_gamepad_axis_event e{id, axis, value};
  if (!vl_hid_gamepad_generate_input_from_axis(pad, &in, &e)) {
    return "none";
  }
  return hex(in);
}

TEST(HidGamepad, NinthPadIsRefusedUntilASlotIsFreed) {
  testing::log_capture logs(VL_LOG_LEVEL_WARN);
  vl_hid_gamepad pad;
  vl_hid_gamepad_init(&pad);
  vl_hid_open open;
  for (std::uint32_t id = 1; id <= 8; ++id) {
    ASSERT_TRUE(vl_hid_gamepad_generate_open(&pad, &open, 100 + id));
    EXPECT_EQ(open.hid_id, 2 + id);
    EXPECT_EQ(open.report_desc_size, VL_HID_GAMEPAD_REPORT_DESC_SIZE);
  }
  EXPECT_FALSE(vl_hid_gamepad_generate_open(&pad, &open, 109));
  vl_hid_close close;
  ASSERT_TRUE(vl_hid_gamepad_generate_close(&pad, &close, 104));
  EXPECT_EQ(close.hid_id, 6);
  ASSERT_TRUE(vl_hid_gamepad_generate_open(&pad, &open, 109));
  EXPECT_EQ(open.hid_id, 6);
  EXPECT_FALSE(vl_hid_gamepad_generate_close(&pad, &close, 104));
  EXPECT_EQ(logs.texts(),
            (std::vector<std::string>{"No gamepad slot available for new gamepad 109", "Unknown gamepad removed 104"}));
}

TEST(HidGamepad, AxesAndTriggersMapToTheReport) {
  vl_hid_gamepad pad;
  vl_hid_gamepad_init(&pad);
  vl_hid_open open;
  ASSERT_TRUE(vl_hid_gamepad_generate_open(&pad, &open, 7));
  EXPECT_EQ(axis_report(&pad, 7, VL_GAMEPAD_AXIS_LEFTX, -32768), "00 00 00 80 00 80 00 80 00 00 00 00 00 00 00");
  EXPECT_EQ(axis_report(&pad, 7, VL_GAMEPAD_AXIS_RIGHTY, 32767), "00 00 00 80 00 80 FF FF 00 00 00 00 00 00 00");
  EXPECT_EQ(axis_report(&pad, 7, VL_GAMEPAD_AXIS_LEFT_TRIGGER, -5), "00 00 00 80 00 80 FF FF 00 00 00 00 00 00 00");
  EXPECT_EQ(axis_report(&pad, 7, VL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767), "00 00 00 80 00 80 FF FF 00 00 FF 7F 00 00 00");
  EXPECT_EQ(axis_report(&pad, 7, 6, 100), "none");
  testing::log_capture logs(VL_LOG_LEVEL_WARN);
  EXPECT_EQ(axis_report(&pad, 8, VL_GAMEPAD_AXIS_LEFTX, 0), "none");
  EXPECT_EQ(logs.texts(), (std::vector<std::string>{"Axis event for unknown gamepad 8"}));
}

TEST(HidGamepad, ButtonsAndHat) {
  vl_hid_gamepad pad;
  vl_hid_gamepad_init(&pad);
  vl_hid_open open;
  ASSERT_TRUE(vl_hid_gamepad_generate_open(&pad, &open, 7));
  const std::string rest = "00 80 00 80 00 80 00 80 00 00 00 00 ";
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_SOUTH, true), rest + "01 00 00");
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_WEST, true), rest + "09 00 00");  // west -> bit 3
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_SOUTH, false), rest + "08 00 00");
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_WEST, false), rest + "00 00 00");
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_GUIDE, true), rest + "00 10 00");  // bit 12
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_GUIDE, false), rest + "00 00 00");
  // The d-pad never reaches the button bits, only the hat.
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_DPAD_UP, true), rest + "00 00 01");
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_DPAD_LEFT, true), rest + "00 00 08");
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_DPAD_UP, false), rest + "00 00 07");
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_DPAD_DOWN, true), rest + "00 00 06");
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_DPAD_LEFT, false), rest + "00 00 05");
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_DPAD_RIGHT, true), rest + "00 00 04");
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_DPAD_DOWN, false), rest + "00 00 03");
  EXPECT_EQ(pad_report(&pad, 7, VL_GAMEPAD_BUTTON_DPAD_UP, true), rest + "00 00 02");
  EXPECT_EQ(pad_report(&pad, 7, 15, true), "none");  // no report bit
  EXPECT_EQ(pad_report(&pad, 7, 16, true), "none");
}

}  // namespace
}  // namespace kxmirror
