// Control messages against wire bytes derived by hand from the device server's reading order.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "control/control_msg.h"
#include "support/log_capture.h"

namespace kxmirror {
namespace {

using testing::log_capture;

std::string hex(const std::uint8_t* data, std::size_t len) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < len; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 0xF];
  }
  return out;
}

std::string serialize_hex(const vl_control_msg& msg) {
  static std::vector<std::uint8_t> buf(VL_CONTROL_MSG_MAX_SIZE);
  std::size_t len = vl_control_msg_serialize(&msg, buf.data());
  return hex(buf.data(), len);
}

vl_control_msg make(vl_control_msg_type type) {
  vl_control_msg msg{};
  msg.type = type;
  return msg;
}

const std::uint8_t REPORT_DESC[] = {0x05, 0x01, 0x09};

struct wire_case {
  const char* name;
  vl_control_msg msg;
  const char* hex;
};

std::vector<wire_case> wire_cases() {
  std::vector<wire_case> cases;
  auto add = [&](const char* name, vl_control_msg msg, const char* hex) { cases.push_back({name, msg, hex}); };

  vl_control_msg m = make(VL_CONTROL_MSG_TYPE_KEY);
  m.inject_keycode = {VL_KEY_ACTION_UP, 66, 5, 0x1001};
  add("key", m,
      "00"
      "01"
      "00000042"
      "00000005"
      "00001001");

  m = make(VL_CONTROL_MSG_TYPE_TEXT);
  m.inject_text.text = const_cast<char*>("hi!");
  add("text", m,
      "01"
      "00000003"
      "686921");

  m = make(VL_CONTROL_MSG_TYPE_TEXT);
  add("text absent", m,
      "01"
      "00000000");

  m = make(VL_CONTROL_MSG_TYPE_TOUCH);
  m.inject_touch_event.action = VL_MOTION_ACTION_MOVE;
  m.inject_touch_event.pointer_id = 0x1234567887654321;
  m.inject_touch_event.position = {{1080, 2400}, {100, -2}};
  m.inject_touch_event.pressure = 1.0f;
  m.inject_touch_event.action_button = VL_MOTION_BUTTON_PRIMARY;
  m.inject_touch_event.buttons = VL_MOTION_BUTTON_PRIMARY | VL_MOTION_BUTTON_TERTIARY;
  add("touch: point before size, pressure 1.0 saturates", m,
      "02"
      "02"
      "1234567887654321"
      "00000064"
      "fffffffe"
      "0438"
      "0960"
      "ffff"
      "00000001"
      "00000005");

  m.inject_touch_event.pointer_id = VL_POINTER_ID_MOUSE;
  m.inject_touch_event.pressure = 0.5f;
  add("touch: mouse id, pressure 0.5", m,
      "02"
      "02"
      "ffffffffffffffff"
      "00000064"
      "fffffffe"
      "0438"
      "0960"
      "8000"
      "00000001"
      "00000005");

  m.inject_touch_event.pressure = 0.0f;
  add("touch: pressure 0", m,
      "02"
      "02"
      "ffffffffffffffff"
      "00000064"
      "fffffffe"
      "0438"
      "0960"
      "0000"
      "00000001"
      "00000005");

  m = make(VL_CONTROL_MSG_TYPE_SCROLL);
  m.inject_scroll_event.position = {{1080, 2400}, {7, 8}};
  m.inject_scroll_event.hscroll = 1.0f;
  m.inject_scroll_event.vscroll = -1.0f;
  m.inject_scroll_event.buttons = 0;
  add("scroll: +1 and -1", m,
      "03"
      "00000007"
      "00000008"
      "0438"
      "0960"
      "0800"
      "f800"
      "00000000");

  m.inject_scroll_event.hscroll = 20.0f;
  m.inject_scroll_event.vscroll = -20.0f;
  add("scroll: +20 and -20 saturate", m,
      "03"
      "00000007"
      "00000008"
      "0438"
      "0960"
      "7fff"
      "8000"
      "00000000");

  m.inject_scroll_event.hscroll = 0.0f;
  m.inject_scroll_event.vscroll = 16.0f;
  m.inject_scroll_event.buttons = VL_MOTION_BUTTON_SECONDARY;
  add("scroll: 0 and +16", m,
      "03"
      "00000007"
      "00000008"
      "0438"
      "0960"
      "0000"
      "7fff"
      "00000002");

  m = make(VL_CONTROL_MSG_TYPE_BACK_OR_SCREEN_ON);
  m.back_or_screen_on.action = VL_KEY_ACTION_UP;
  add("back or screen on", m, "0401");

  m = make(VL_CONTROL_MSG_TYPE_GET_CLIPBOARD);
  m.get_clipboard.copy_key = VL_COPY_KEY_CUT;
  add("get clipboard", m, "0802");

  m = make(VL_CONTROL_MSG_TYPE_SET_CLIPBOARD);
  m.set_clipboard.sequence = 0x0102030405060708;
  m.set_clipboard.text = const_cast<char*>("ab");
  m.set_clipboard.paste = true;
  add("set clipboard", m,
      "09"
      "0102030405060708"
      "01"
      "00000002"
      "6162");

  m = make(VL_CONTROL_MSG_TYPE_DISPLAY_POWER);
  m.set_display_power.on = true;
  add("display power", m, "0a01");

  m = make(VL_CONTROL_MSG_TYPE_UHID_CREATE);
  m.uhid_create = {1, 0x18d1, 0x4ee7, "kb", sizeof(REPORT_DESC), REPORT_DESC};
  add("uhid create", m,
      "0c"
      "0001"
      "18d1"
      "4ee7"
      "02"
      "6b62"
      "0003"
      "050109");

  m.uhid_create.name = nullptr;
  add("uhid create without name", m,
      "0c"
      "0001"
      "18d1"
      "4ee7"
      "00"
      "0003"
      "050109");

  m = make(VL_CONTROL_MSG_TYPE_UHID_INPUT);
  m.uhid_input.id = 2;
  m.uhid_input.size = 3;
  m.uhid_input.data[0] = 0x01;
  m.uhid_input.data[1] = 0x00;
  m.uhid_input.data[2] = 0x0b;
  add("uhid input", m,
      "0d"
      "0002"
      "0003"
      "01000b");

  m = make(VL_CONTROL_MSG_TYPE_UHID_DESTROY);
  m.uhid_destroy.id = 0x0102;
  add("uhid destroy", m, "0e0102");

  m = make(VL_CONTROL_MSG_TYPE_START_APP);
  m.start_app.name = const_cast<char*>("org.app");
  add("start app", m,
      "10"
      "07"
      "6f72672e617070");

  m = make(VL_CONTROL_MSG_TYPE_START_APP);
  add("start app absent", m, "1000");

  m = make(VL_CONTROL_MSG_TYPE_CAMERA_SET_TORCH);
  m.camera_set_torch.on = true;
  add("camera torch", m, "1201");

  m = make(VL_CONTROL_MSG_TYPE_RESIZE_DISPLAY);
  m.resize_display = {1920, 1080};
  add("resize display", m,
      "15"
      "0780"
      "0438");

  const std::tuple<vl_control_msg_type, const char*, const char*> bare[] = {
      {VL_CONTROL_MSG_TYPE_EXPAND_NOTIFICATION_PANEL, "expand notification panel", "05"},
      {VL_CONTROL_MSG_TYPE_EXPAND_SETTINGS_PANEL, "expand settings panel", "06"},
      {VL_CONTROL_MSG_TYPE_COLLAPSE_PANELS, "collapse panels", "07"},
      {VL_CONTROL_MSG_TYPE_ROTATE_DEVICE, "rotate device", "0b"},
      {VL_CONTROL_MSG_TYPE_OPEN_HARD_KEYBOARD_SETTINGS, "hard keyboard settings", "0f"},
      {VL_CONTROL_MSG_TYPE_RESET_VIDEO, "reset video", "11"},
      {VL_CONTROL_MSG_TYPE_CAMERA_ZOOM_IN, "camera zoom in", "13"},
      {VL_CONTROL_MSG_TYPE_CAMERA_ZOOM_OUT, "camera zoom out", "14"},
  };
  for (const auto& [type, name, bytes] : bare) {
    add(name, make(type), bytes);
  }
  return cases;
}

TEST(ControlMsgTest, SerializesEachTypeToItsWireBytes) {
  for (const auto& c : wire_cases()) {
    EXPECT_EQ(serialize_hex(c.msg), c.hex) << c.name;
  }
}

TEST(ControlMsgTest, UnknownTypeSerializesToNothing) {
  log_capture capture;
  vl_control_msg msg = make(static_cast<vl_control_msg_type>(22));
  EXPECT_EQ(serialize_hex(msg), "");
  bool warned = false;
  for (const auto& t : capture.texts()) {
    warned |= t == "Unknown message type: 22";
  }
  EXPECT_TRUE(warned);
}

// Each text cut at its limit, never inside a character; the cut byte is not sent.
TEST(ControlMsgTest, TextsAreCutAtACharacterBoundary) {
  struct cut_case {
    const char* name;
    vl_control_msg_type type;
    std::string text;
    std::size_t expected_len;
    std::size_t header;
  };
  std::string ascii301(301, 'a');
  // 299 ASCII bytes then a 3-byte character over bytes 299 to 301: byte 300 is inside it.
  std::string split = std::string(299, 'a') + "\xe2\x82\xac" + "z";
  const cut_case cases[] = {
      {"text of 301 ASCII bytes", VL_CONTROL_MSG_TYPE_TEXT, ascii301, 300, 5},
      {"text cut inside a 3-byte character", VL_CONTROL_MSG_TYPE_TEXT, split, 299, 5},
      {"text of exactly 300 bytes", VL_CONTROL_MSG_TYPE_TEXT, std::string(300, 'b'), 300, 5},
      {"app name of 256 bytes", VL_CONTROL_MSG_TYPE_START_APP, std::string(256, 'c'), 255, 2},
      {"clipboard over its limit", VL_CONTROL_MSG_TYPE_SET_CLIPBOARD,
       std::string(VL_CONTROL_MSG_CLIPBOARD_TEXT_MAX_LENGTH + 1, 'd'), VL_CONTROL_MSG_CLIPBOARD_TEXT_MAX_LENGTH, 14},
  };
  std::vector<std::uint8_t> buf(VL_CONTROL_MSG_MAX_SIZE);
  for (const auto& c : cases) {
    vl_control_msg msg = make(c.type);
    char* text = const_cast<char*>(c.text.c_str());
    if (c.type == VL_CONTROL_MSG_TYPE_TEXT) {
      msg.inject_text.text = text;
    } else if (c.type == VL_CONTROL_MSG_TYPE_START_APP) {
      msg.start_app.name = text;
    } else {
      msg.set_clipboard.text = text;
    }
    std::size_t len = vl_control_msg_serialize(&msg, buf.data());
    EXPECT_EQ(len, c.header + c.expected_len) << c.name;
    EXPECT_EQ(std::memcmp(buf.data() + c.header, c.text.data(), c.expected_len), 0) << c.name;
  }
}

TEST(ControlMsgTest, OnlyUhidCreateAndDestroyAreKept) {
  for (unsigned type = 0; type <= 21; ++type) {
    vl_control_msg msg = make(static_cast<vl_control_msg_type>(type));
    bool kept = type == VL_CONTROL_MSG_TYPE_UHID_CREATE || type == VL_CONTROL_MSG_TYPE_UHID_DESTROY;
    EXPECT_EQ(vl_control_msg_is_droppable(&msg), !kept) << "type " << type;
  }
}

// The verbose lines; typed text and clipboard contents appear only as byte counts.
TEST(ControlMsgTest, LogsOneVerboseLinePerMessage) {
  std::vector<wire_case> cases = wire_cases();
  const std::pair<const char*, const char*> expected[] = {
      {"key", "input: key up   code=66 repeat=5 meta=001001"},
      {"text", "input: text (3 bytes)"},
      {"text absent", "input: text (0 bytes)"},
      {"touch: point before size, pressure 1.0 saturates",
       "input: touch [id=1311768467139281697] move position=100,-2 pressure=1.000000 action_button=000001 "
       "buttons=000005"},
      {"touch: mouse id, pressure 0.5",
       "input: touch [id=mouse] move position=100,-2 pressure=0.500000 action_button=000001 buttons=000005"},
      {"scroll: +1 and -1", "input: scroll position=7,8 hscroll=1.000000 vscroll=-1.000000 buttons=000000"},
      {"back or screen on", "input: back-or-screen-on up"},
      {"get clipboard", "input: get clipboard copy_key=cut"},
      {"set clipboard", "input: clipboard 72623859790382856 paste (2 bytes)"},
      {"display power", "input: display power on"},
      {"uhid create", "input: UHID create [1] 18d1:4ee7 name=\"kb\" report_desc_size=3"},
      {"uhid create without name", "input: UHID create [1] 18d1:4ee7 name=(null) report_desc_size=3"},
      {"uhid input", "input: UHID input [2] 01 00 0B "},
      {"uhid destroy", "input: UHID destroy [258]"},
      {"start app", "input: start app \"org.app\""},
      {"camera torch", "input: camera set torch on"},
      {"resize display", "input: resize display 1920x1080"},
      {"rotate device", "input: rotate device"},
      {"hard keyboard settings", "input: open hard keyboard settings"},
  };
  for (const auto& [name, line] : expected) {
    const wire_case* found = nullptr;
    for (const auto& c : cases) {
      if (std::string(c.name) == name) {
        found = &c;
      }
    }
    ASSERT_NE(found, nullptr) << name;
    log_capture capture;
    vl_control_msg_log(&found->msg);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{line}) << name;
  }
  vl_control_msg touch = make(VL_CONTROL_MSG_TYPE_TOUCH);
  touch.inject_touch_event.action = static_cast<vl_motion_action>(13);
  touch.inject_touch_event.pointer_id = VL_POINTER_ID_VFINGER;
  log_capture capture;
  vl_control_msg_log(&touch);
  EXPECT_EQ(capture.texts(), std::vector<std::string>{
                                 "input: touch [id=vfinger] ???  position=0,0 pressure=0.000000 action_button=000000 "
                                 "buttons=000000"});
}

}  // namespace
}  // namespace kxmirror
