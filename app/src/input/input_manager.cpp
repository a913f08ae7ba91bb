#include "input/input_manager.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "events.h"
#include "geometry.h"
#include "input/mouse_capture.h"
#include "screen.h"
#include "util/log.h"
#include "util/sdl.h"
#include "util/sdl_input.h"
#include "util/sdl_window.h"

namespace kxmirror {
namespace {

constexpr std::uint32_t K_F11 = 0x40000044;
constexpr std::uint32_t K_RIGHT = 0x4000004F;
constexpr std::uint32_t K_LEFT = 0x40000050;
constexpr std::uint32_t K_DOWN = 0x40000051;
constexpr std::uint32_t K_UP = 0x40000052;
constexpr std::uint32_t K_BACKSPACE = 0x08;

// Android key codes.
constexpr std::uint32_t AKEY_HOME = 3;
constexpr std::uint32_t AKEY_BACK = 4;
constexpr std::uint32_t AKEY_VOLUME_UP = 24;
constexpr std::uint32_t AKEY_VOLUME_DOWN = 25;
constexpr std::uint32_t AKEY_POWER = 26;
constexpr std::uint32_t AKEY_MENU = 82;
constexpr std::uint32_t AKEY_APP_SWITCH = 187;

bool push(vl_input_manager* im, vl_control_msg* msg, const char* warning) {
  if (!vl_controller_push_msg(im->controller, msg)) {
    vl_control_msg_destroy(msg);
    LOGW("%s", warning);
    return false;
  }
  return true;
}

void send_simple(vl_input_manager* im, vl_control_msg_type type, const char* warning) {
  vl_control_msg msg{};
  msg.type = type;
  push(im, &msg, warning);
}

void send_keycode(vl_input_manager* im, std::uint32_t keycode, vl_action action, const char* name) {
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_KEY;
  msg.inject_keycode.action = action == VL_ACTION_DOWN ? VL_KEY_ACTION_DOWN : VL_KEY_ACTION_UP;
  msg.inject_keycode.keycode = keycode;
  if (!vl_controller_push_msg(im->controller, &msg)) {
    LOGW("Could not request 'inject %s'", name);
  }
}

void expand_notification_panel(vl_input_manager* im) {
  send_simple(im, VL_CONTROL_MSG_TYPE_EXPAND_NOTIFICATION_PANEL, "Could not request 'expand notification panel'");
}

void get_device_clipboard(vl_input_manager* im, vl_copy_key copy_key) {
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_GET_CLIPBOARD;
  msg.get_clipboard.copy_key = copy_key;
  push(im, &msg, "Could not request 'get device clipboard'");
}

char* local_clipboard_copy() {
  std::optional<std::string> text = vl_sdl_get_clipboard_text();
  if (!text) {
    LOGW("Could not get clipboard text: %s", vl_sdl_get_error());
    return nullptr;
  }
  char* copy = strdup(text->c_str());
  if (!copy) {
    LOGW("Could not strdup input text");
  }
  return copy;
}

bool set_device_clipboard(vl_input_manager* im, bool paste, std::uint64_t sequence) {
  char* text = local_clipboard_copy();
  if (!text) {
    return false;
  }
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_SET_CLIPBOARD;
  msg.set_clipboard.sequence = sequence;
  msg.set_clipboard.text = text;
  msg.set_clipboard.paste = paste;
  return push(im, &msg, "Could not request 'set device clipboard'");
}

void clipboard_paste(vl_input_manager* im) {
  char* text = local_clipboard_copy();
  if (!text) {
    return;
  }
  if (!*text) {
    std::free(text);
    return;
  }
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_TEXT;
  msg.inject_text.text = text;
  push(im, &msg, "Could not request 'paste clipboard'");
}

void set_orientation(vl_input_manager* im, vl_orientation transform) {
  vl_screen_set_orientation(im->screen, vl_orientation_apply(im->screen->orientation, transform));
}

void press_release(vl_input_manager* im, bool down, bool repeat, std::uint32_t keycode, const char* name) {
  if (!repeat) {
    send_keycode(im, keycode, down ? VL_ACTION_DOWN : VL_ACTION_UP, name);
  }
}

// One shortcut key press as the shortcut table's actions see it.
struct shortcut_press {
  const vl_sdl_key& key;
  bool down;
  bool repeat;
  bool shift;
};

// What a shortcut needs before it acts.
enum class shortcut_needs {
  nothing,
  video,          // a video stream on the screen
  device,         // a connected device, not paused
  device_screen,  // the same, mirroring the device's screen (not a camera)
  keys,           // the same, with a key processor
  camera,         // a connected camera (paused or not)
};

struct shortcut {
  std::uint32_t keycode;
  shortcut_needs need;
  bool fresh_only;      // not on a key's release nor on its repeats
  bool unshifted_only;  // no Shift variant
  void (*act)(vl_input_manager* im, const shortcut_press& press);
};

bool shortcut_allowed(const vl_input_manager* im, const shortcut& s, const shortcut_press& press) {
  if ((s.fresh_only && (!press.down || press.repeat)) || (s.unshifted_only && press.shift)) {
    return false;
  }
  const bool device = im->controller && !im->disconnected && !im->screen->paused;
  switch (s.need) {
    case shortcut_needs::nothing:
      return true;
    case shortcut_needs::video:
      return im->screen->video;
    case shortcut_needs::device:
      return device;
    case shortcut_needs::device_screen:
      return device && !im->camera;
    case shortcut_needs::keys:
      return device && !im->camera && im->kp;
    case shortcut_needs::camera:
      return im->controller && !im->disconnected && im->camera;
  }
  return false;
}

void toggle_fps_counter(vl_input_manager* im, const shortcut_press&) {
  if (vl_fps_counter_is_started(&im->screen->fps_counter)) {
    vl_fps_counter_stop(&im->screen->fps_counter);
  } else {
    vl_fps_counter_start(&im->screen->fps_counter);
  }
}

// Up and Down: Shift flips the picture; otherwise a camera zooms and a screen's volume
// changes, repeating while the key is held.
void up_down(vl_input_manager* im, const shortcut_press& press) {
  const bool up = press.key.keycode == K_UP;
  if (press.shift) {
    if (press.down && !press.repeat && im->screen->video) {
      set_orientation(im, VL_ORIENTATION_FLIP_180);
    }
    return;
  }
  if (!im->controller || im->disconnected || im->screen->paused) {
    return;
  }
  if (im->camera) {
    if (press.down) {
      if (up) {
        send_simple(im, VL_CONTROL_MSG_TYPE_CAMERA_ZOOM_IN, "Could not request camera zoom in");
      } else {
        send_simple(im, VL_CONTROL_MSG_TYPE_CAMERA_ZOOM_OUT, "Could not request camera zoom out");
      }
    }
    return;
  }
  if (im->kp) {
    send_keycode(im, up ? AKEY_VOLUME_UP : AKEY_VOLUME_DOWN, press.down ? VL_ACTION_DOWN : VL_ACTION_UP,
                 up ? "VOLUME_UP" : "VOLUME_DOWN");
  }
}

void display_power(vl_input_manager* im, const shortcut_press& press) {
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_DISPLAY_POWER;
  msg.set_display_power.on = press.shift;
  push(im, &msg, "Could not request 'set screen power mode'");
}

// The first press expands the notifications, a second one in a row the settings.
void panels(vl_input_manager* im, const shortcut_press& press) {
  if (press.shift) {
    send_simple(im, VL_CONTROL_MSG_TYPE_COLLAPSE_PANELS, "Could not request 'collapse notification panel'");
  } else if (im->key_repeat == 0) {
    expand_notification_panel(im);
  } else {
    send_simple(im, VL_CONTROL_MSG_TYPE_EXPAND_SETTINGS_PANEL, "Could not request 'expand settings panel'");
  }
}

void rotate_or_reset(vl_input_manager* im, const shortcut_press& press) {
  if (press.shift) {
    send_simple(im, VL_CONTROL_MSG_TYPE_RESET_VIDEO, "Could not request reset video");
  } else if (!im->camera) {
    send_simple(im, VL_CONTROL_MSG_TYPE_ROTATE_DEVICE, "Could not request device rotation");
  }
}

void hard_keyboard_settings(vl_input_manager* im, const shortcut_press&) {
  if (im->kp->hid) {
    send_simple(im, VL_CONTROL_MSG_TYPE_OPEN_HARD_KEYBOARD_SETTINGS,
                "Could not request opening hard keyboard settings");
  }
}

void paste(vl_input_manager* im, const shortcut_press& press) {
  if (press.shift || im->legacy_paste) {
    clipboard_paste(im);
  } else {
    set_device_clipboard(im, true, 0);
  }
}

void torch(vl_input_manager* im, const shortcut_press& press) {
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_CAMERA_SET_TORCH;
  msg.camera_set_torch.on = !press.shift;
  push(im, &msg, "Could not request setting camera torch");
}

using needs = shortcut_needs;
// Key, what it needs, fresh presses only, no Shift variant, action.
constexpr shortcut shortcuts[] = {
    {'q', needs::nothing, false, false,
     [](vl_input_manager*, const shortcut_press&) { vl_sdl_push_event(VL_SDL_EVENT_QUIT, nullptr); }},
    {'f', needs::video, true, true,
     [](vl_input_manager* im, const shortcut_press&) { vl_screen_toggle_fullscreen(im->screen); }},
    {'w', needs::video, true, true,
     [](vl_input_manager* im, const shortcut_press&) { vl_screen_resize_to_fit(im->screen); }},
    {'g', needs::video, true, true,
     [](vl_input_manager* im, const shortcut_press&) { vl_screen_resize_to_pixel_perfect(im->screen); }},
    {'i', needs::video, true, true, toggle_fps_counter},
    {'z', needs::video, true, false,
     [](vl_input_manager* im, const shortcut_press& press) { vl_screen_set_paused(im->screen, !press.shift); }},
    {K_LEFT, needs::video, true, false,
     [](vl_input_manager* im, const shortcut_press& press) {
       set_orientation(im, press.shift ? VL_ORIENTATION_FLIP_0 : VL_ORIENTATION_270);
     }},
    {K_RIGHT, needs::video, true, false,
     [](vl_input_manager* im, const shortcut_press& press) {
       set_orientation(im, press.shift ? VL_ORIENTATION_FLIP_0 : VL_ORIENTATION_90);
     }},
    {K_UP, needs::nothing, false, false, up_down},
    {K_DOWN, needs::nothing, false, false, up_down},
    // Device keys: pressed and released with the shortcut, their repeats not sent.
    {'h', needs::keys, false, true,
     [](vl_input_manager* im, const shortcut_press& press) {
       press_release(im, press.down, press.repeat, AKEY_HOME, "HOME");
     }},
    {'b', needs::keys, false, true,
     [](vl_input_manager* im, const shortcut_press& press) {
       press_release(im, press.down, press.repeat, AKEY_BACK, "BACK");
     }},
    {K_BACKSPACE, needs::keys, false, true,
     [](vl_input_manager* im, const shortcut_press& press) {
       press_release(im, press.down, press.repeat, AKEY_BACK, "BACK");
     }},
    {'s', needs::keys, false, true,
     [](vl_input_manager* im, const shortcut_press& press) {
       press_release(im, press.down, press.repeat, AKEY_APP_SWITCH, "APP_SWITCH");
     }},
    {'m', needs::keys, false, true,
     [](vl_input_manager* im, const shortcut_press& press) {
       press_release(im, press.down, press.repeat, AKEY_MENU, "MENU");
     }},
    {'p', needs::keys, false, true,
     [](vl_input_manager* im, const shortcut_press& press) {
       press_release(im, press.down, press.repeat, AKEY_POWER, "POWER");
     }},
    {'o', needs::device_screen, true, false, display_power},
    {'n', needs::device_screen, true, false, panels},
    {'r', needs::device, true, false, rotate_or_reset},
    {'k', needs::keys, true, true, hard_keyboard_settings},
    {'c', needs::keys, true, true,
     [](vl_input_manager* im, const shortcut_press&) { get_device_clipboard(im, VL_COPY_KEY_COPY); }},
    {'x', needs::keys, true, true,
     [](vl_input_manager* im, const shortcut_press&) { get_device_clipboard(im, VL_COPY_KEY_CUT); }},
    {'v', needs::keys, true, false, paste},
    {'t', needs::camera, true, false, torch},
};

void handle_shortcut(vl_input_manager* im, const vl_sdl_key& key, bool down) {
  const shortcut_press press{key, down, key.repeat, static_cast<bool>(key.mods & VL_KMOD_SHIFT)};
  for (const shortcut& s : shortcuts) {
    if (s.keycode == key.keycode) {
      if (shortcut_allowed(im, s, press)) {
        s.act(im, press);
      }
      return;
    }
  }
}

void handle_key(vl_input_manager* im, const SDL_Event* event, bool down) {
  vl_sdl_key key = vl_sdl_event_key(event);
  bool fresh = down && !key.repeat;
  bool mod = key.mods & im->sdl_shortcut_mods;
  bool lone_shortcut_key = !mod && vl_is_shortcut_key(im->sdl_shortcut_mods, key.keycode);

  if (fresh && !im->disconnected) {
    if (key.keycode == im->last_keycode && key.mods == im->last_mod) {
      ++im->key_repeat;
    } else {
      im->key_repeat = 0;
      im->last_keycode = key.keycode;
      im->last_mod = key.mods;
    }
  }
  if (lone_shortcut_key) {
    return;
  }
  if (!mod && key.keycode == K_F11) {
    constexpr std::uint16_t HELD = VL_KMOD_SHIFT | VL_KMOD_CTRL | VL_KMOD_ALT | VL_KMOD_GUI;
    if (fresh && im->screen->video && !(key.mods & HELD)) {
      vl_screen_toggle_fullscreen(im->screen);
    }
    return;
  }
  if (mod) {
    handle_shortcut(im, key, down);
    return;
  }

  if (!im->kp || im->screen->paused || im->camera || im->disconnected) {
    return;
  }
  std::uint64_t ack_to_wait = 0;
  bool ctrl = key.mods & VL_KMOD_CTRL;
  bool shift = key.mods & VL_KMOD_SHIFT;
  if (key.keycode == 'v' && fresh && ctrl && !shift && im->clipboard_autosync && im->controller) {
    if (im->legacy_paste) {
      clipboard_paste(im);
      return;
    }
    std::uint64_t sequence = im->kp->async_paste ? im->next_sequence : 0;
    if (!set_device_clipboard(im, false, sequence)) {
      LOGW("Clipboard could not be synchronized, Ctrl+v not injected");
      return;
    }
    if (im->kp->async_paste) {
      ++im->next_sequence;
    }
    ack_to_wait = sequence;
  }
  if (key.keycode == 0 || key.scancode == 0) {
    return;
  }
  vl_key_event ke{down ? VL_ACTION_DOWN : VL_ACTION_UP, key.keycode, key.scancode, key.mods, key.repeat};
  im->kp->ops->process_key(im->kp, &ke, ack_to_wait);
}

bool ignored(const vl_input_manager* im) { return im->camera || im->screen->paused || im->disconnected; }

vl_position position_at(vl_input_manager* im, float x, float y) {
  if (im->mp->relative_mode) {
    return {};
  }
  vl_screen* s = im->screen;
  vl_point p = vl_geometry_window_to_frame(s->rect, s->content_size, s->orientation, static_cast<std::int32_t>(x),
                                           static_cast<std::int32_t>(y));
  return {s->frame_size, p};
}

void handle_text(vl_input_manager* im, const SDL_Event* event) {
  if (ignored(im) || !im->kp || !im->kp->ops->process_text) {
    return;
  }
  if (vl_sdl_get_mod_state() & im->sdl_shortcut_mods) {
    return;
  }
  vl_text_event te{vl_sdl_event_text(event)};
  im->kp->ops->process_text(im->kp, &te);
}

// The mouse position in the frame, mirrored as the virtual finger's inversion says.
bool send_vfinger(vl_input_manager* im, vl_motion_action action, float wx, float wy) {
  vl_screen* s = im->screen;
  vl_point p = vl_geometry_window_to_frame(s->rect, s->content_size, s->orientation, static_cast<std::int32_t>(wx),
                                           static_cast<std::int32_t>(wy));
  if (im->vfinger_invert_x) {
    p.x = static_cast<std::int32_t>(s->frame_size.width) - p.x;
  }
  if (im->vfinger_invert_y) {
    p.y = static_cast<std::int32_t>(s->frame_size.height) - p.y;
  }
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_TOUCH;
  msg.inject_touch_event.action = action;
  msg.inject_touch_event.pointer_id = VL_POINTER_ID_VFINGER;
  msg.inject_touch_event.position = {s->frame_size, p};
  msg.inject_touch_event.pressure = action == VL_MOTION_ACTION_UP ? 0.0f : 1.0f;
  return push(im, &msg, "Could not request 'inject virtual finger event'");
}

void handle_motion(vl_input_manager* im, const SDL_Event* event) {
  if (ignored(im) || !im->mp) {
    return;
  }
  vl_sdl_mouse m = vl_sdl_event_mouse(event);
  if (m.which == VL_SDL_TOUCH_MOUSEID) {
    return;
  }
  vl_mouse_motion_event me{position_at(im, m.x, m.y), im->vfinger_down ? VL_POINTER_ID_FINGER : VL_POINTER_ID_MOUSE,
                           static_cast<std::int32_t>(m.xrel), static_cast<std::int32_t>(m.yrel),
                           im->mouse_buttons_state};
  im->mp->ops->process_mouse_motion(im->mp, &me);
  if (im->vfinger_down) {
    send_vfinger(im, VL_MOTION_ACTION_MOVE, m.x, m.y);
  }
}

vl_mouse_binding binding_for(const vl_mouse_binding_set& set, std::uint8_t button) {
  switch (button) {
    case VL_MOUSE_BUTTON_RIGHT:
      return set.right_click;
    case VL_MOUSE_BUTTON_MIDDLE:
      return set.middle_click;
    case VL_MOUSE_BUTTON_X1:
      return set.click4;
    case VL_MOUSE_BUTTON_X2:
      return set.click5;
    default:
      return VL_MOUSE_BINDING_CLICK;
  }
}

void handle_button(vl_input_manager* im, const SDL_Event* event, bool down) {
  if (im->camera || im->disconnected) {
    return;
  }
  vl_sdl_mouse m = vl_sdl_event_mouse(event);
  if (m.which == VL_SDL_TOUCH_MOUSEID || m.button < 1 || m.button > 5) {
    return;
  }
  std::uint8_t mask = static_cast<std::uint8_t>(1u << (m.button - 1));
  if (!down) {
    im->mouse_buttons_state &= static_cast<std::uint8_t>(~mask);
  }
  std::uint16_t mods = vl_sdl_get_mod_state();
  bool paused = im->screen->paused;
  vl_action action = down ? VL_ACTION_DOWN : VL_ACTION_UP;

  if (mask != VL_MOUSE_BUTTON_LEFT && im->controller && !paused) {
    const vl_mouse_binding_set& set = (mods & VL_KMOD_SHIFT) ? im->mouse_bindings.sec : im->mouse_bindings.pri;
    switch (binding_for(set, mask)) {
      case VL_MOUSE_BINDING_DISABLED:
        return;
      case VL_MOUSE_BINDING_BACK:
        if (im->kp) {
          vl_control_msg msg{};
          msg.type = VL_CONTROL_MSG_TYPE_BACK_OR_SCREEN_ON;
          msg.back_or_screen_on.action = down ? VL_KEY_ACTION_DOWN : VL_KEY_ACTION_UP;
          push(im, &msg, "Could not request 'press back or turn screen on'");
        }
        return;
      case VL_MOUSE_BINDING_HOME:
        if (im->kp) {
          send_keycode(im, AKEY_HOME, action, "HOME");
        }
        return;
      case VL_MOUSE_BINDING_APP_SWITCH:
        if (im->kp) {
          send_keycode(im, AKEY_APP_SWITCH, action, "APP_SWITCH");
        }
        return;
      case VL_MOUSE_BINDING_EXPAND_NOTIFICATION_PANEL:
        if (down) {
          if (m.clicks > 1) {
            send_simple(im, VL_CONTROL_MSG_TYPE_EXPAND_SETTINGS_PANEL, "Could not request 'expand settings panel'");
          } else {
            expand_notification_panel(im);
          }
        }
        return;
      case VL_MOUSE_BINDING_AUTO:
      case VL_MOUSE_BINDING_CLICK:
        break;
    }
  }

  if (im->screen->video && mask == VL_MOUSE_BUTTON_LEFT && m.clicks == 2 && (!im->mp || !im->mp->relative_mode)) {
    const vl_frect& r = im->screen->rect;
    auto x = static_cast<std::int32_t>(m.x);
    auto y = static_cast<std::int32_t>(m.y);
    bool outside = x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h;
    if (outside) {
      if (down) {
        vl_screen_resize_to_fit(im->screen);
      }
      return;
    }
  }
  if (!im->mp || paused) {
    return;
  }
  if (down) {
    im->mouse_buttons_state |= mask;
  }
  bool ctrl = mods & VL_KMOD_CTRL;
  bool shift = mods & VL_KMOD_SHIFT;
  bool change_vfinger =
      mask == VL_MOUSE_BUTTON_LEFT && ((down && !im->vfinger_down && (ctrl || shift)) || (!down && im->vfinger_down));
  bool finger = im->vfinger_down || change_vfinger;
  vl_mouse_click_event ce{position_at(im, m.x, m.y), action, mask, finger ? VL_POINTER_ID_FINGER : VL_POINTER_ID_MOUSE,
                          im->mouse_buttons_state};
  im->mp->ops->process_mouse_click(im->mp, &ce);

  if (!im->mp->relative_mode && change_vfinger) {
    if (down) {
      im->vfinger_invert_y = ctrl;
      im->vfinger_invert_x = shift != ctrl;
    }
    if (send_vfinger(im, down ? VL_MOTION_ACTION_DOWN : VL_MOTION_ACTION_UP, m.x, m.y)) {
      im->vfinger_down = down;
    }
  }
}

void handle_wheel(vl_input_manager* im, const SDL_Event* event) {
  if (ignored(im) || !im->mp || !im->mp->ops->process_mouse_scroll) {
    return;
  }
  vl_sdl_mouse m = vl_sdl_event_mouse(event);
  float x = 0;
  float y = 0;
  vl_sdl_get_mouse_state(&x, &y);
  vl_mouse_scroll_event se{position_at(im, x, y), m.wheel_x, m.wheel_y, im->mouse_buttons_state};
  im->mp->ops->process_mouse_scroll(im->mp, &se);
}

void handle_finger(vl_input_manager* im, const SDL_Event* event, vl_touch_action action) {
  if (ignored(im) || !im->mp || !im->mp->ops->process_touch) {
    return;
  }
  vl_sdl_finger f = vl_sdl_event_finger(event);
  std::uint16_t w = 0;
  std::uint16_t h = 0;
  vl_sdl_get_window_size(im->screen->window, &w, &h);
  vl_touch_event te{position_at(im, f.x * w, f.y * h), action, f.finger_id, f.pressure};
  im->mp->ops->process_touch(im->mp, &te);
}

void handle_drop(vl_input_manager* im, const SDL_Event* event) {
  const char* name = vl_sdl_event_drop_file(event);
  if (im->camera || !im->controller || im->disconnected || !im->fp || !name) {
    return;
  }
  char* file = strdup(name);
  if (!file) {
    LOG_OOM();
    return;
  }
  // Only a name ending in ".apk" exactly is installed; the comparison is case-sensitive.
  const char* dot = std::strrchr(file, '.');
  vl_file_pusher_action action =
      dot && std::strcmp(dot, ".apk") == 0 ? VL_FILE_PUSHER_ACTION_INSTALL_APK : VL_FILE_PUSHER_ACTION_PUSH_FILE;
  if (!vl_file_pusher_request(im->fp, action, file)) {
    std::free(file);
  }
}

void handle_gamepad_device(vl_input_manager* im, const SDL_Event* event, bool added) {
  if (im->camera || !im->gp || im->disconnected) {
    return;
  }
  std::uint32_t id = vl_sdl_event_gamepad(event).which;
  if (!added) {
    if (SDL_GameController* gamepad = vl_sdl_find_gamepad(id)) {
      vl_sdl_close_gamepad(gamepad);
    } else {
      LOGW("Unknown gamepad device removed");
    }
    vl_gamepad_device_event de{id};
    im->gp->ops->process_gamepad_removed(im->gp, &de);
    return;
  }
  if (vl_sdl_find_gamepad(id)) {
    return;  // announced twice at start (see util/sdl_input.h): it is open already
  }
  SDL_GameController* gamepad = vl_sdl_open_gamepad(id);
  if (!gamepad) {
    LOGW("Could not open gamepad");
    return;
  }
  std::uint32_t joystick_id = 0;
  if (!vl_sdl_gamepad_joystick_id(gamepad, &joystick_id)) {
    LOGW("Could not get gamepad joystick");
    vl_sdl_close_gamepad(gamepad);
    return;
  }
  vl_gamepad_device_event de{joystick_id};
  im->gp->ops->process_gamepad_added(im->gp, &de);
}

void handle_gamepad_axis(vl_input_manager* im, const SDL_Event* event) {
  if (ignored(im) || !im->gp) {
    return;
  }
  vl_sdl_gamepad_event g = vl_sdl_event_gamepad(event);
  if (g.axis > VL_GAMEPAD_AXIS_RIGHT_TRIGGER) {
    return;
  }
  vl_gamepad_axis_event ae{g.which, g.axis, g.value};
  im->gp->ops->process_gamepad_axis(im->gp, &ae);
}

void handle_gamepad_button(vl_input_manager* im, const SDL_Event* event, bool down) {
  if (ignored(im) || !im->gp) {
    return;
  }
  vl_sdl_gamepad_event g = vl_sdl_event_gamepad(event);
  if (g.button > VL_GAMEPAD_BUTTON_DPAD_RIGHT) {
    return;
  }
  vl_gamepad_button_event be{g.which, down ? VL_ACTION_DOWN : VL_ACTION_UP, g.button};
  im->gp->ops->process_gamepad_button(im->gp, &be);
}

}  // namespace

void vl_input_manager_init(vl_input_manager* im, const vl_input_manager_params& params) {
  *im = {};
  im->controller = params.controller;
  im->fp = params.fp;
  im->screen = params.screen;
  im->kp = params.kp;
  im->mp = params.mp;
  im->gp = params.gp;
  im->camera = params.camera;
  im->mouse_bindings = params.mouse_bindings;
  im->legacy_paste = params.legacy_paste;
  im->clipboard_autosync = params.clipboard_autosync;
  im->sdl_shortcut_mods = vl_shortcut_mods_to_sdl(params.shortcut_mods);
}

void vl_input_manager_handle_event(vl_input_manager* im, const SDL_Event* event) {
  switch (vl_sdl_event_type(event)) {
    case VL_SDL_EVENT_KEY_DOWN:
      handle_key(im, event, true);
      return;
    case VL_SDL_EVENT_KEY_UP:
      handle_key(im, event, false);
      return;
    case VL_SDL_EVENT_TEXT_INPUT:
      handle_text(im, event);
      return;
    case VL_SDL_EVENT_MOUSE_MOTION:
      handle_motion(im, event);
      return;
    case VL_SDL_EVENT_MOUSE_BUTTON_DOWN:
      handle_button(im, event, true);
      return;
    case VL_SDL_EVENT_MOUSE_BUTTON_UP:
      handle_button(im, event, false);
      return;
    case VL_SDL_EVENT_MOUSE_WHEEL:
      handle_wheel(im, event);
      return;
    case VL_SDL_EVENT_FINGER_DOWN:
      handle_finger(im, event, VL_TOUCH_ACTION_DOWN);
      return;
    case VL_SDL_EVENT_FINGER_UP:
      handle_finger(im, event, VL_TOUCH_ACTION_UP);
      return;
    case VL_SDL_EVENT_FINGER_MOTION:
      handle_finger(im, event, VL_TOUCH_ACTION_MOVE);
      return;
    case VL_SDL_EVENT_DROP_FILE:
      handle_drop(im, event);
      return;
    case VL_SDL_EVENT_GAMEPAD_ADDED:
      handle_gamepad_device(im, event, true);
      return;
    case VL_SDL_EVENT_GAMEPAD_REMOVED:
      handle_gamepad_device(im, event, false);
      return;
    case VL_SDL_EVENT_GAMEPAD_AXIS_MOTION:
      handle_gamepad_axis(im, event);
      return;
    case VL_SDL_EVENT_GAMEPAD_BUTTON_DOWN:
      handle_gamepad_button(im, event, true);
      return;
    case VL_SDL_EVENT_GAMEPAD_BUTTON_UP:
      handle_gamepad_button(im, event, false);
      return;
    case VL_EVENT_DEVICE_DISCONNECTED:
      im->disconnected = true;
      if (vl_fps_counter_is_started(&im->screen->fps_counter)) {
        vl_fps_counter_stop(&im->screen->fps_counter);
      }
      return;
    default:
      return;
  }
}

}  // namespace kxmirror
