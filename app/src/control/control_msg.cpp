#include "control/control_msg.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "util/binary.h"
#include "util/log.h"
#include "util/str.h"

namespace kxmirror {

namespace {

const char* const KEY_ACTION_LABELS[] = {"down", "up", "multi"};
const char* const MOTION_ACTION_LABELS[] = {
    "down",       "up",     "move",        "cancel",     "outside",   "pointer-down", "pointer-up",
    "hover-move", "scroll", "hover-enter", "hover-exit", "btn-press", "btn-release",
};
const char* const COPY_KEY_LABELS[] = {"none", "copy", "cut"};

template <std::size_t N>
const char* label(const char* const (&labels)[N], unsigned value) {
  return value < N ? labels[value] : "???";
}

// The string's length cut to max_len at a character boundary (absent strings are empty).
std::size_t cut_length(const char* s, std::size_t max_len) { return s ? vl_str_utf8_truncation_index(s, max_len) : 0; }

// Writes a u32 length then the string cut to max_len; returns the bytes written.
std::size_t write_string(std::uint8_t* buf, const char* s, std::size_t max_len) {
  std::size_t len = cut_length(s, max_len);
  vl_write32be(buf, static_cast<std::uint32_t>(len));
  if (len) {
    std::memcpy(buf + 4, s, len);
  }
  return 4 + len;
}

// Writes a one-byte length then the string cut to max_len (at most 255).
std::size_t write_string_tiny(std::uint8_t* buf, const char* s, std::size_t max_len) {
  std::size_t len = cut_length(s, max_len);
  buf[0] = static_cast<std::uint8_t>(len);
  if (len) {
    std::memcpy(buf + 1, s, len);
  }
  return 1 + len;
}

void write_position(std::uint8_t* buf, const vl_position& position) {
  vl_write32be(buf, static_cast<std::uint32_t>(position.point.x));
  vl_write32be(buf + 4, static_cast<std::uint32_t>(position.point.y));
  vl_write16be(buf + 8, position.screen_size.width);
  vl_write16be(buf + 10, position.screen_size.height);
}

// 0.0 to 1.0 as a 16-bit fixed-point fraction; 1.0 saturates to 0xFFFF.
std::uint16_t float_to_u16fp(float f) {
  std::uint32_t u = static_cast<std::uint32_t>(f * 65536.0f);
  return u >= 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(u);
}

// -1.0 to 1.0 as a signed 16-bit fixed-point fraction, saturating at both ends.
std::int16_t float_to_i16fp(float f) {
  if (f >= 1.0f) {
    return 0x7FFF;
  }
  if (f < -1.0f) {
    f = -1.0f;
  }
  std::int32_t i = static_cast<std::int32_t>(f * 32768.0f);
  return static_cast<std::int16_t>(i > 0x7FFF ? 0x7FFF : i);
}

// Scroll amounts are sent divided by 16 so that a fraction carries the usual range.
std::int16_t scroll_to_i16fp(float amount) { return float_to_i16fp(amount / 16.0f); }

const char* pointer_name(std::uint64_t pointer_id) {
  switch (pointer_id) {
    case VL_POINTER_ID_MOUSE:
      return "mouse";
    case VL_POINTER_ID_FINGER:
      return "finger";
    case VL_POINTER_ID_VFINGER:
      return "vfinger";
    default:
      return nullptr;
  }
}

std::size_t text_size(const char* s) { return s ? std::strlen(s) : 0; }

}  // namespace

std::size_t vl_control_msg_serialize(const vl_control_msg* msg, std::uint8_t* buf) {
  buf[0] = msg->type;
  switch (msg->type) {
    case VL_CONTROL_MSG_TYPE_KEY:
      buf[1] = msg->inject_keycode.action;
      vl_write32be(buf + 2, msg->inject_keycode.keycode);
      vl_write32be(buf + 6, msg->inject_keycode.repeat);
      vl_write32be(buf + 10, msg->inject_keycode.metastate);
      return 14;
    case VL_CONTROL_MSG_TYPE_TEXT:
      return 1 + write_string(buf + 1, msg->inject_text.text, VL_CONTROL_MSG_INJECT_TEXT_MAX_LENGTH);
    case VL_CONTROL_MSG_TYPE_TOUCH:
      buf[1] = msg->inject_touch_event.action;
      vl_write64be(buf + 2, msg->inject_touch_event.pointer_id);
      write_position(buf + 10, msg->inject_touch_event.position);
      vl_write16be(buf + 22, float_to_u16fp(msg->inject_touch_event.pressure));
      vl_write32be(buf + 24, msg->inject_touch_event.action_button);
      vl_write32be(buf + 28, msg->inject_touch_event.buttons);
      return 32;
    case VL_CONTROL_MSG_TYPE_SCROLL:
      write_position(buf + 1, msg->inject_scroll_event.position);
      vl_write16be(buf + 13, static_cast<std::uint16_t>(scroll_to_i16fp(msg->inject_scroll_event.hscroll)));
      vl_write16be(buf + 15, static_cast<std::uint16_t>(scroll_to_i16fp(msg->inject_scroll_event.vscroll)));
      vl_write32be(buf + 17, msg->inject_scroll_event.buttons);
      return 21;
    case VL_CONTROL_MSG_TYPE_BACK_OR_SCREEN_ON:
      buf[1] = msg->back_or_screen_on.action;
      return 2;
    case VL_CONTROL_MSG_TYPE_GET_CLIPBOARD:
      buf[1] = msg->get_clipboard.copy_key;
      return 2;
    case VL_CONTROL_MSG_TYPE_SET_CLIPBOARD:
      vl_write64be(buf + 1, msg->set_clipboard.sequence);
      buf[9] = msg->set_clipboard.paste ? 1 : 0;
      return 10 + write_string(buf + 10, msg->set_clipboard.text, VL_CONTROL_MSG_CLIPBOARD_TEXT_MAX_LENGTH);
    case VL_CONTROL_MSG_TYPE_DISPLAY_POWER:
      buf[1] = msg->set_display_power.on ? 1 : 0;
      return 2;
    case VL_CONTROL_MSG_TYPE_UHID_CREATE: {
      vl_write16be(buf + 1, msg->uhid_create.id);
      vl_write16be(buf + 3, msg->uhid_create.vendor_id);
      vl_write16be(buf + 5, msg->uhid_create.product_id);
      std::size_t index = 7 + write_string_tiny(buf + 7, msg->uhid_create.name, VL_CONTROL_MSG_UHID_NAME_MAX_LENGTH);
      vl_write16be(buf + index, msg->uhid_create.report_desc_size);
      if (msg->uhid_create.report_desc_size) {
        std::memcpy(buf + index + 2, msg->uhid_create.report_desc, msg->uhid_create.report_desc_size);
      }
      return index + 2 + msg->uhid_create.report_desc_size;
    }
    case VL_CONTROL_MSG_TYPE_UHID_INPUT: {
      // The inline buffer bounds the size whatever the record says.
      std::uint16_t size = msg->uhid_input.size <= VL_HID_MAX_SIZE ? msg->uhid_input.size : VL_HID_MAX_SIZE;
      vl_write16be(buf + 1, msg->uhid_input.id);
      vl_write16be(buf + 3, size);
      std::memcpy(buf + 5, msg->uhid_input.data, size);
      return 5 + std::size_t{size};
    }
    case VL_CONTROL_MSG_TYPE_UHID_DESTROY:
      vl_write16be(buf + 1, msg->uhid_destroy.id);
      return 3;
    case VL_CONTROL_MSG_TYPE_START_APP:
      return 1 + write_string_tiny(buf + 1, msg->start_app.name, VL_CONTROL_MSG_START_APP_NAME_MAX_LENGTH);
    case VL_CONTROL_MSG_TYPE_CAMERA_SET_TORCH:
      buf[1] = msg->camera_set_torch.on ? 1 : 0;
      return 2;
    case VL_CONTROL_MSG_TYPE_RESIZE_DISPLAY:
      vl_write16be(buf + 1, msg->resize_display.width);
      vl_write16be(buf + 3, msg->resize_display.height);
      return 5;
    case VL_CONTROL_MSG_TYPE_EXPAND_NOTIFICATION_PANEL:
    case VL_CONTROL_MSG_TYPE_EXPAND_SETTINGS_PANEL:
    case VL_CONTROL_MSG_TYPE_COLLAPSE_PANELS:
    case VL_CONTROL_MSG_TYPE_ROTATE_DEVICE:
    case VL_CONTROL_MSG_TYPE_OPEN_HARD_KEYBOARD_SETTINGS:
    case VL_CONTROL_MSG_TYPE_RESET_VIDEO:
    case VL_CONTROL_MSG_TYPE_CAMERA_ZOOM_IN:
    case VL_CONTROL_MSG_TYPE_CAMERA_ZOOM_OUT:
      return 1;
  }
  LOGW("Unknown message type: %u", static_cast<unsigned>(msg->type));
  return 0;
}

bool vl_control_msg_is_droppable(const vl_control_msg* msg) {
  return msg->type != VL_CONTROL_MSG_TYPE_UHID_CREATE && msg->type != VL_CONTROL_MSG_TYPE_UHID_DESTROY;
}

void vl_control_msg_log(const vl_control_msg* msg) {
  switch (msg->type) {
    case VL_CONTROL_MSG_TYPE_KEY:
      LOGV("input: key %-4s code=%d repeat=%u meta=%06lx", label(KEY_ACTION_LABELS, msg->inject_keycode.action),
           static_cast<int>(msg->inject_keycode.keycode), msg->inject_keycode.repeat,
           static_cast<unsigned long>(msg->inject_keycode.metastate));
      break;
    case VL_CONTROL_MSG_TYPE_TEXT:
      LOGV("input: text (%zu bytes)", text_size(msg->inject_text.text));
      break;
    case VL_CONTROL_MSG_TYPE_TOUCH: {
      const auto& t = msg->inject_touch_event;
      const char* action = label(MOTION_ACTION_LABELS, t.action);
      if (const char* name = pointer_name(t.pointer_id)) {
        LOGV("input: touch [id=%s] %-4s position=%" PRIi32 ",%" PRIi32 " pressure=%f action_button=%06lx buttons=%06lx",
             name, action, t.position.point.x, t.position.point.y, static_cast<double>(t.pressure),
             static_cast<unsigned long>(t.action_button), static_cast<unsigned long>(t.buttons));
      } else {
        LOGV("input: touch [id=%" PRIu64 "] %-4s position=%" PRIi32 ",%" PRIi32
             " pressure=%f action_button=%06lx buttons=%06lx",
             t.pointer_id, action, t.position.point.x, t.position.point.y, static_cast<double>(t.pressure),
             static_cast<unsigned long>(t.action_button), static_cast<unsigned long>(t.buttons));
      }
      break;
    }
    case VL_CONTROL_MSG_TYPE_SCROLL: {
      const auto& s = msg->inject_scroll_event;
      LOGV("input: scroll position=%" PRIi32 ",%" PRIi32 " hscroll=%f vscroll=%f buttons=%06lx", s.position.point.x,
           s.position.point.y, static_cast<double>(s.hscroll), static_cast<double>(s.vscroll),
           static_cast<unsigned long>(s.buttons));
      break;
    }
    case VL_CONTROL_MSG_TYPE_BACK_OR_SCREEN_ON:
      LOGV("input: back-or-screen-on %s", label(KEY_ACTION_LABELS, msg->back_or_screen_on.action));
      break;
    case VL_CONTROL_MSG_TYPE_EXPAND_NOTIFICATION_PANEL:
      LOGV("input: expand notification panel");
      break;
    case VL_CONTROL_MSG_TYPE_EXPAND_SETTINGS_PANEL:
      LOGV("input: expand settings panel");
      break;
    case VL_CONTROL_MSG_TYPE_COLLAPSE_PANELS:
      LOGV("input: collapse panels");
      break;
    case VL_CONTROL_MSG_TYPE_GET_CLIPBOARD:
      LOGV("input: get clipboard copy_key=%s", label(COPY_KEY_LABELS, msg->get_clipboard.copy_key));
      break;
    case VL_CONTROL_MSG_TYPE_SET_CLIPBOARD:
      LOGV("input: clipboard %" PRIu64 " %s (%zu bytes)", msg->set_clipboard.sequence,
           msg->set_clipboard.paste ? "paste" : "nopaste", text_size(msg->set_clipboard.text));
      break;
    case VL_CONTROL_MSG_TYPE_DISPLAY_POWER:
      LOGV("input: display power %s", msg->set_display_power.on ? "on" : "off");
      break;
    case VL_CONTROL_MSG_TYPE_ROTATE_DEVICE:
      LOGV("input: rotate device");
      break;
    case VL_CONTROL_MSG_TYPE_UHID_CREATE: {
      const auto& u = msg->uhid_create;
      const char* quote = u.name ? "\"" : "";
      LOGV("input: UHID create [%u] %04x:%04x name=%s%s%s report_desc_size=%u", unsigned{u.id}, unsigned{u.vendor_id},
           unsigned{u.product_id}, quote, u.name ? u.name : "(null)", quote, unsigned{u.report_desc_size});
      break;
    }
    case VL_CONTROL_MSG_TYPE_UHID_INPUT: {
      const auto& u = msg->uhid_input;
      std::size_t size = u.size <= VL_HID_MAX_SIZE ? u.size : VL_HID_MAX_SIZE;
      if (auto hex = vl_str_to_hex_string(u.data, size)) {
        LOGV("input: UHID input [%u] %s", unsigned{u.id}, hex->c_str());
      } else {
        LOGV("input: UHID input [%u] size=%u", unsigned{u.id}, unsigned{u.size});
      }
      break;
    }
    case VL_CONTROL_MSG_TYPE_UHID_DESTROY:
      LOGV("input: UHID destroy [%u]", unsigned{msg->uhid_destroy.id});
      break;
    case VL_CONTROL_MSG_TYPE_OPEN_HARD_KEYBOARD_SETTINGS:
      LOGV("input: open hard keyboard settings");
      break;
    case VL_CONTROL_MSG_TYPE_START_APP:
      LOGV("input: start app \"%s\"", msg->start_app.name ? msg->start_app.name : "");
      break;
    case VL_CONTROL_MSG_TYPE_RESET_VIDEO:
      LOGV("input: reset video");
      break;
    case VL_CONTROL_MSG_TYPE_CAMERA_SET_TORCH:
      LOGV("input: camera set torch %s", msg->camera_set_torch.on ? "on" : "off");
      break;
    case VL_CONTROL_MSG_TYPE_CAMERA_ZOOM_IN:
      LOGV("input: camera zoom in");
      break;
    case VL_CONTROL_MSG_TYPE_CAMERA_ZOOM_OUT:
      LOGV("input: camera zoom out");
      break;
    case VL_CONTROL_MSG_TYPE_RESIZE_DISPLAY:
      LOGV("input: resize display %ux%u", unsigned{msg->resize_display.width}, unsigned{msg->resize_display.height});
      break;
    default:
      LOGV("input: unknown type: %u", static_cast<unsigned>(msg->type));
      break;
  }
}

void vl_control_msg_destroy(vl_control_msg* msg) {
  switch (msg->type) {
    case VL_CONTROL_MSG_TYPE_TEXT:
      std::free(msg->inject_text.text);
      break;
    case VL_CONTROL_MSG_TYPE_SET_CLIPBOARD:
      std::free(msg->set_clipboard.text);
      break;
    case VL_CONTROL_MSG_TYPE_START_APP:
      std::free(msg->start_app.name);
      break;
    default:
      break;
  }
}

}  // namespace kxmirror
