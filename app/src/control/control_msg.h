#pragma once
// The requests the client sends to the device server over the control socket: the record, its
// wire form (big-endian, no padding, no overall length prefix), which messages may be dropped
// under load, and the verbose line that names each one.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "geometry.h"

namespace kxmirror {

// Largest serialized message; the sender serializes into one buffer of this size.
inline constexpr std::size_t VL_CONTROL_MSG_MAX_SIZE = 1 << 18;  // 256 KiB
inline constexpr std::size_t VL_CONTROL_MSG_INJECT_TEXT_MAX_LENGTH = 300;
// The message size less the 14 header bytes of a clipboard message.
inline constexpr std::size_t VL_CONTROL_MSG_CLIPBOARD_TEXT_MAX_LENGTH = VL_CONTROL_MSG_MAX_SIZE - 14;
inline constexpr std::size_t VL_CONTROL_MSG_START_APP_NAME_MAX_LENGTH = 255;
inline constexpr std::size_t VL_CONTROL_MSG_UHID_NAME_MAX_LENGTH = 127;
// The largest HID input report the virtual devices send.
inline constexpr std::size_t VL_HID_MAX_SIZE = 15;

inline constexpr std::uint64_t VL_POINTER_ID_MOUSE = UINT64_C(-1);
inline constexpr std::uint64_t VL_POINTER_ID_FINGER = UINT64_C(-2);
inline constexpr std::uint64_t VL_POINTER_ID_VFINGER = UINT64_C(-3);

enum vl_control_msg_type : std::uint8_t {
  VL_CONTROL_MSG_TYPE_KEY = 0,
  VL_CONTROL_MSG_TYPE_TEXT,
  VL_CONTROL_MSG_TYPE_TOUCH,
  VL_CONTROL_MSG_TYPE_SCROLL,
  VL_CONTROL_MSG_TYPE_BACK_OR_SCREEN_ON,
  VL_CONTROL_MSG_TYPE_EXPAND_NOTIFICATION_PANEL,
  VL_CONTROL_MSG_TYPE_EXPAND_SETTINGS_PANEL,
  VL_CONTROL_MSG_TYPE_COLLAPSE_PANELS,
  VL_CONTROL_MSG_TYPE_GET_CLIPBOARD,
  VL_CONTROL_MSG_TYPE_SET_CLIPBOARD,
  VL_CONTROL_MSG_TYPE_DISPLAY_POWER,
  VL_CONTROL_MSG_TYPE_ROTATE_DEVICE,
  VL_CONTROL_MSG_TYPE_UHID_CREATE,
  VL_CONTROL_MSG_TYPE_UHID_INPUT,
  VL_CONTROL_MSG_TYPE_UHID_DESTROY,
  VL_CONTROL_MSG_TYPE_OPEN_HARD_KEYBOARD_SETTINGS,
  VL_CONTROL_MSG_TYPE_START_APP,
  VL_CONTROL_MSG_TYPE_RESET_VIDEO,
  VL_CONTROL_MSG_TYPE_CAMERA_SET_TORCH,
  VL_CONTROL_MSG_TYPE_CAMERA_ZOOM_IN,
  VL_CONTROL_MSG_TYPE_CAMERA_ZOOM_OUT,
  VL_CONTROL_MSG_TYPE_RESIZE_DISPLAY,
};

enum vl_key_action : std::uint8_t {
  VL_KEY_ACTION_DOWN = 0,
  VL_KEY_ACTION_UP = 1,
  VL_KEY_ACTION_MULTIPLE = 2,
};

// Android MotionEvent actions.
enum vl_motion_action : std::uint8_t {
  VL_MOTION_ACTION_DOWN = 0,
  VL_MOTION_ACTION_UP = 1,
  VL_MOTION_ACTION_MOVE = 2,
  VL_MOTION_ACTION_CANCEL = 3,
  VL_MOTION_ACTION_OUTSIDE = 4,
  VL_MOTION_ACTION_POINTER_DOWN = 5,
  VL_MOTION_ACTION_POINTER_UP = 6,
  VL_MOTION_ACTION_HOVER_MOVE = 7,
  VL_MOTION_ACTION_SCROLL = 8,
  VL_MOTION_ACTION_HOVER_ENTER = 9,
  VL_MOTION_ACTION_HOVER_EXIT = 10,
  VL_MOTION_ACTION_BUTTON_PRESS = 11,
  VL_MOTION_ACTION_BUTTON_RELEASE = 12,
};

// Android MotionEvent button bits.
enum : std::uint32_t {
  VL_MOTION_BUTTON_PRIMARY = 1 << 0,
  VL_MOTION_BUTTON_SECONDARY = 1 << 1,
  VL_MOTION_BUTTON_TERTIARY = 1 << 2,
  VL_MOTION_BUTTON_BACK = 1 << 3,
  VL_MOTION_BUTTON_FORWARD = 1 << 4,
};

enum vl_copy_key : std::uint8_t {
  VL_COPY_KEY_NONE = 0,
  VL_COPY_KEY_COPY = 1,
  VL_COPY_KEY_CUT = 2,
};

// A point and the frame size it refers to, in video-frame pixels.
struct vl_position {
  vl_size screen_size;
  vl_point point;
};

struct vl_control_msg {
  // All bytes zero (a key message): absent texts are null whichever payload is filled in next.
  // The payloads' point and size types have member initialisers, so the union needs this.
  vl_control_msg() : type(VL_CONTROL_MSG_TYPE_KEY), inject_keycode{} {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
  }

  vl_control_msg_type type;
  union {
    struct {
      vl_key_action action;
      std::uint32_t keycode;
      std::uint32_t repeat;
      std::uint32_t metastate;
    } inject_keycode;
    struct {
      char* text;  // owned
    } inject_text;
    struct {
      vl_motion_action action;
      std::uint32_t action_button;
      std::uint32_t buttons;
      std::uint64_t pointer_id;
      vl_position position;
      float pressure;
    } inject_touch_event;
    struct {
      vl_position position;
      float hscroll;
      float vscroll;
      std::uint32_t buttons;
    } inject_scroll_event;
    struct {
      vl_key_action action;
    } back_or_screen_on;
    struct {
      vl_copy_key copy_key;
    } get_clipboard;
    struct {
      std::uint64_t sequence;
      char* text;  // owned
      bool paste;
    } set_clipboard;
    struct {
      bool on;
    } set_display_power;
    struct {
      std::uint16_t id;
      std::uint16_t vendor_id;
      std::uint16_t product_id;
      const char* name;  // borrowed, may be null
      std::uint16_t report_desc_size;
      const std::uint8_t* report_desc;  // borrowed
    } uhid_create;
    struct {
      std::uint16_t id;
      std::uint16_t size;
      std::uint8_t data[VL_HID_MAX_SIZE];
    } uhid_input;
    struct {
      std::uint16_t id;
    } uhid_destroy;
    struct {
      char* name;  // owned
    } start_app;
    struct {
      bool on;
    } camera_set_torch;
    struct {
      std::uint16_t width;
      std::uint16_t height;
    } resize_display;
  };
};

// Writes the wire form into buf (at least VL_CONTROL_MSG_MAX_SIZE bytes) and returns its
// length; 0 for an unknown type.
std::size_t vl_control_msg_serialize(const vl_control_msg* msg, std::uint8_t* buf);

// Whether a full queue may refuse the message: every type but the UHID create and destroy,
// whose loss would leave the device's virtual HID devices out of step.
bool vl_control_msg_is_droppable(const vl_control_msg* msg);

// The message's verbose line. Typed text and clipboard contents are logged as byte counts,
// never as text.
void vl_control_msg_log(const vl_control_msg* msg);

// Frees the owned text of TEXT, SET_CLIPBOARD and START_APP.
void vl_control_msg_destroy(vl_control_msg* msg);

}  // namespace kxmirror
