// The input manager with the default keyboard and mouse: synthetic window-library events in,
// the control socket's bytes out, through a real controller on a socket pair. The window maps
// 1:1 onto a 1080 x 2400 frame.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/controller.h"
#include "control_support.h"
#include "events.h"
#include "input/input_manager.h"
#include "input/keyboard_sdk.h"
#include "input/mouse_sdk.h"
#include "screen.h"
#include "util/sdl.h"

namespace kxmirror {
namespace {

using testing::control_pair;
using testing::end_recorder;

void on_ended(vl_controller*, bool error, void* userdata) { static_cast<end_recorder*>(userdata)->report(error); }
const vl_controller_callbacks CBS = {on_ended};

std::string hex(std::uint64_t v, int bytes) {
  char b[24];
  std::snprintf(b, sizeof(b), "%0*llx", bytes * 2, static_cast<unsigned long long>(v));
  return b;
}
std::string key_hex(unsigned action, std::uint32_t keycode, std::uint32_t meta) {
  return "00" + hex(action, 1) + hex(keycode, 4) + hex(0, 4) + hex(meta, 4);
}
std::string text_body(const std::string& text) {
  std::string out = hex(text.size(), 4);
  for (unsigned char c : text) {
    out += hex(c, 1);
  }
  return out;
}
std::string text_hex(const std::string& text) { return "01" + text_body(text); }
std::string touch_hex(unsigned action, std::uint64_t pointer, int x, int y, unsigned pressure,
                      std::uint32_t action_button, std::uint32_t buttons) {
  return "02" + hex(action, 1) + hex(pointer, 8) + hex(static_cast<std::uint32_t>(x), 4) +
         hex(static_cast<std::uint32_t>(y), 4) + "04380960" + hex(pressure, 2) + hex(action_button, 4) +
         hex(buttons, 4);
}
const std::uint64_t MOUSE = VL_POINTER_ID_MOUSE;
const std::uint64_t FINGER = VL_POINTER_ID_FINGER;
const std::uint64_t VFINGER = VL_POINTER_ID_VFINGER;

// An event and the keyboard modifier state the window library reports while it is handled.
struct input {
  SDL_Event event;
  SDL_Keymod mod_state;
};

input key(bool down, SDL_Keycode sym, Uint16 mod, bool repeat = false) {
  input in{};
  in.event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  in.event.key.keysym.sym = sym;
  in.event.key.keysym.scancode = SDL_SCANCODE_A;  // any non-zero scancode
  in.event.key.keysym.mod = mod;
  in.event.key.repeat = repeat;
  in.mod_state = static_cast<SDL_Keymod>(mod);
  return in;
}
std::vector<input> tap(SDL_Keycode sym, Uint16 mod) { return {key(true, sym, mod), key(false, sym, mod)}; }

input text(const char* t) {
  input in{};
  in.event.type = SDL_TEXTINPUT;
  std::snprintf(in.event.text.text, sizeof(in.event.text.text), "%s", t);
  return in;
}

input button(bool down, Uint8 b, int x, int y, SDL_Keymod mods = KMOD_NONE, Uint8 clicks = 1) {
  input in{};
  in.event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  in.event.button.button = b;
  in.event.button.clicks = clicks;
  in.event.button.x = x;
  in.event.button.y = y;
  in.mod_state = mods;
  return in;
}

input wheel() {
  input in{};
  in.event.type = SDL_MOUSEWHEEL;
  in.event.wheel.preciseY = 1.0f;
  return in;
}

input disconnected() {
  input in{};
  in.event.type = VL_EVENT_DEVICE_DISCONNECTED;
  return in;
}

std::vector<input> operator+(std::vector<input> a, const std::vector<input>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct manager_case {
  const char* name;
  std::vector<input> inputs;
  std::string expected;
  const char* clipboard = "hi";
  bool legacy_paste = false;
  bool mouse = true;
  bool camera = false;
};

constexpr Uint16 LALT = KMOD_LALT;
constexpr Uint16 LCTRL = KMOD_LCTRL;
constexpr Uint16 LSHIFT = KMOD_LSHIFT;
constexpr std::uint32_t CTRL_META = 0x3000;
const std::string SET_CLIPBOARD_HI_NO_PASTE = "09" + hex(0, 8) + "00" + text_body("hi");

std::vector<manager_case> cases() {
  return {
      {"lone left Alt sends nothing", {key(true, SDLK_LALT, LALT), key(false, SDLK_LALT, 0)}, ""},
      {"Alt+H sends HOME down then up, no repeats",
       {key(true, SDLK_h, LALT), key(true, SDLK_h, LALT, true), key(true, SDLK_h, LALT, true),
        key(false, SDLK_h, LALT)},
       key_hex(0, 3, 0) + key_hex(1, 3, 0)},
      {"MOD+n twice expands the settings panel", tap(SDLK_n, LALT) + tap(SDLK_n, LALT),
       "05"
       "06"},
      {"MOD+n, another key, MOD+n expands the notification panel again",
       tap(SDLK_n, LALT) + tap(SDLK_j, LALT) + tap(SDLK_n, LALT),
       "05"
       "05"},
      {"Ctrl+V sets the device clipboard, then sends the key", tap(SDLK_v, LCTRL),
       SET_CLIPBOARD_HI_NO_PASTE + key_hex(0, 50, CTRL_META) + key_hex(1, 50, CTRL_META)},
      {"Ctrl+V with legacy paste injects the text and not the key",
       {key(true, SDLK_v, LCTRL)},
       text_hex("hi"),
       "hi",
       true},
      {"a repeated Ctrl+V does not sync again",
       {key(true, SDLK_v, LCTRL, true)},
       "00"
       "00" +
           hex(50, 4) + hex(1, 4) + hex(CTRL_META, 4)},
      {"F11 with Shift does nothing and is not forwarded", tap(SDLK_F11, LSHIFT), ""},
      {"right click with bhsn is back-or-screen-on down and up",
       {button(true, SDL_BUTTON_RIGHT, 100, 200), button(false, SDL_BUTTON_RIGHT, 100, 200)},
       "0400"
       "0401"},
      {"Shift+right click is forwarded as a secondary click",
       {button(true, SDL_BUTTON_RIGHT, 100, 200, KMOD_LSHIFT), button(false, SDL_BUTTON_RIGHT, 100, 200, KMOD_LSHIFT)},
       touch_hex(0, MOUSE, 100, 200, 0xFFFF, 2, 2) + touch_hex(1, MOUSE, 100, 200, 0, 2, 0)},
      {"middle click with bhsn is HOME",
       {button(true, SDL_BUTTON_MIDDLE, 1, 1), button(false, SDL_BUTTON_MIDDLE, 1, 1)},
       key_hex(0, 3, 0) + key_hex(1, 3, 0)},
      {"Ctrl+click puts the virtual finger at the mirrored point",
       {button(true, SDL_BUTTON_LEFT, 100, 200, KMOD_LCTRL), button(false, SDL_BUTTON_LEFT, 100, 200, KMOD_LCTRL)},
       touch_hex(0, FINGER, 100, 200, 0xFFFF, 1, 1) + touch_hex(0, VFINGER, 980, 2200, 0xFFFF, 0, 0) +
           touch_hex(1, FINGER, 100, 200, 0, 1, 0) + touch_hex(1, VFINGER, 980, 2200, 0, 0, 0)},
      {"after a disconnection MOD+h does nothing", std::vector<input>{disconnected()} + tap(SDLK_h, LALT), ""},
      {"MOD+Shift+v injects the first 300 bytes of a long clipboard",
       {key(true, SDLK_v, LALT | LSHIFT)},
       text_hex(std::string(300, 'x')),
       nullptr},
      {"MOD+v sets the device clipboard with paste",
       {key(true, SDLK_v, LALT)},
       "09" + hex(0, 8) + "01" + text_body("hi")},
      {"e-acute typed goes as text", {key(true, 0xE9, 0), text("\xC3\xA9")}, text_hex("\xC3\xA9")},
      {"text while a shortcut modifier is held is dropped",
       {[] {
         input in = text("x");
         in.mod_state = KMOD_LALT;
         return in;
       }()},
       ""},
      {"left Shift with right Alt is meta 0x63", {key(true, SDLK_a, LSHIFT | KMOD_RALT)}, key_hex(0, 29, 0x63)},
      {"keypad 8 with Num Lock sends no key in mixed mode", {key(true, SDLK_KP_8, KMOD_NUM)}, ""},
      {"a wheel without a mouse processor is ignored", {wheel()}, "", "hi", false, false},
  };
}

// Every shortcut that talks to the device, with and without Shift, and on a camera.
std::vector<manager_case> device_shortcut_cases() {
  const auto press = [](std::uint32_t keycode) { return key_hex(0, keycode, 0) + key_hex(1, keycode, 0); };
  const Uint16 SHIFTED = LALT | LSHIFT;
  return {
      {"MOD+b is BACK", tap(SDLK_b, LALT), press(4)},
      {"MOD+Backspace is BACK", tap(SDLK_BACKSPACE, LALT), press(4)},
      {"MOD+s is APP_SWITCH", tap(SDLK_s, LALT), press(187)},
      {"MOD+m is MENU", tap(SDLK_m, LALT), press(82)},
      {"MOD+p is POWER", tap(SDLK_p, LALT), press(26)},
      {"MOD+Shift+h is nothing", tap(SDLK_h, SHIFTED), ""},
      {"MOD+Shift+p is nothing", tap(SDLK_p, SHIFTED), ""},
      {"MOD+Up is VOLUME_UP", tap(SDLK_UP, LALT), press(24)},
      {"MOD+Down is VOLUME_DOWN", tap(SDLK_DOWN, LALT), press(25)},
      {"a held MOD+Up repeats",
       {key(true, SDLK_UP, LALT), key(true, SDLK_UP, LALT, true)},
       key_hex(0, 24, 0) + key_hex(0, 24, 0)},
      {"MOD+o turns the screen off", tap(SDLK_o, LALT), "0a00"},
      {"MOD+Shift+o turns the screen on", tap(SDLK_o, SHIFTED), "0a01"},
      {"MOD+Shift+n collapses the panels", tap(SDLK_n, SHIFTED), "07"},
      {"MOD+r rotates the device", tap(SDLK_r, LALT), "0b"},
      {"MOD+Shift+r resets the video", tap(SDLK_r, SHIFTED), "11"},
      {"MOD+k needs a HID keyboard", tap(SDLK_k, LALT), ""},
      {"MOD+c copies", tap(SDLK_c, LALT), "0801"},
      {"MOD+x cuts", tap(SDLK_x, LALT), "0802"},
      {"MOD+Shift+c is nothing", tap(SDLK_c, SHIFTED), ""},
      {"MOD+v with legacy paste injects the text", {key(true, SDLK_v, LALT)}, text_hex("hi"), "hi", true},
      {"MOD+t without a camera is nothing", tap(SDLK_t, LALT), ""},
      {"MOD+q quits and sends nothing", tap(SDLK_q, LALT), ""},
      {"on a camera MOD+Up zooms in", tap(SDLK_UP, LALT), "13", "hi", false, true, true},
      {"on a camera MOD+Down zooms out", tap(SDLK_DOWN, LALT), "14", "hi", false, true, true},
      {"on a camera MOD+t lights the torch", tap(SDLK_t, LALT), "1201", "hi", false, true, true},
      {"on a camera MOD+Shift+t puts it out", tap(SDLK_t, SHIFTED), "1200", "hi", false, true, true},
      {"on a camera MOD+r is nothing", tap(SDLK_r, LALT), "", "hi", false, true, true},
      {"on a camera MOD+Shift+r resets the video", tap(SDLK_r, SHIFTED), "11", "hi", false, true, true},
      {"on a camera MOD+h is nothing", tap(SDLK_h, LALT), "", "hi", false, true, true},
      {"on a camera MOD+o is nothing", tap(SDLK_o, LALT), "", "hi", false, true, true},
      {"on a camera MOD+n is nothing", tap(SDLK_n, LALT), "", "hi", false, true, true},
  };
}

class InputManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ignore_broken_pipe();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    SDL_SetModState(KMOD_NONE);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

TEST_F(InputManagerTest, EventSequencesBecomeTheseBytes) {
  std::vector<manager_case> all = cases();
  for (manager_case& c : device_shortcut_cases()) all.push_back(std::move(c));
  for (const manager_case& c : all) {
    SCOPED_TRACE(c.name);
    control_pair pair;
    ASSERT_TRUE(pair.ok());
    vl_controller controller;
    end_recorder ends;
    ASSERT_TRUE(vl_controller_init(&controller, pair.client, &CBS, &ends));
    ASSERT_TRUE(vl_controller_start(&controller));
    std::string long_text(1000, 'x');
    ASSERT_TRUE(vl_sdl_set_clipboard_text(c.clipboard ? c.clipboard : long_text.c_str()));

    vl_screen screen;
    screen.video = true;
    screen.frame_size = {1080, 2400};
    screen.content_size = {1080, 2400};
    screen.rect = {0, 0, 1080, 2400};
    vl_keyboard_sdk kb;
    vl_keyboard_sdk_init(&kb, &controller, VL_KEY_INJECT_MODE_MIXED, true);
    vl_mouse_sdk mouse;
    vl_mouse_sdk_init(&mouse, &controller, true);

    vl_input_manager_params params;
    params.controller = &controller;
    params.screen = &screen;
    params.kp = &kb.key_processor;
    params.mp = c.mouse ? &mouse.mouse_processor : nullptr;
    params.legacy_paste = c.legacy_paste;
    params.camera = c.camera;
    // "bhsn" alone, forwarded with Shift.
    params.mouse_bindings.pri = {VL_MOUSE_BINDING_BACK, VL_MOUSE_BINDING_HOME, VL_MOUSE_BINDING_APP_SWITCH,
                                 VL_MOUSE_BINDING_EXPAND_NOTIFICATION_PANEL};
    params.mouse_bindings.sec = {VL_MOUSE_BINDING_CLICK, VL_MOUSE_BINDING_CLICK, VL_MOUSE_BINDING_CLICK,
                                 VL_MOUSE_BINDING_CLICK};
    params.shortcut_mods = VL_SHORTCUT_MOD_LALT | VL_SHORTCUT_MOD_LSUPER;
    vl_input_manager im;
    vl_input_manager_init(&im, params);

    for (const input& in : c.inputs) {
      SDL_SetModState(in.mod_state);
      vl_input_manager_handle_event(&im, &in.event);
    }
    SDL_SetModState(KMOD_NONE);
    // A collapse-panels marker (07) comes right after the expected bytes only when nothing more
    // was sent.
    vl_control_msg marker{};
    marker.type = VL_CONTROL_MSG_TYPE_COLLAPSE_PANELS;
    ASSERT_TRUE(vl_controller_push_msg(&controller, &marker));
    std::optional<std::string> got = pair.read_hex(c.expected.size() / 2 + 1);
    EXPECT_EQ(got.value_or("(timed out)"), c.expected + "07");

    vl_controller_stop(&controller);
    net_interrupt(pair.client);
    vl_controller_join(&controller);
    vl_controller_destroy(&controller);
  }
}

}  // namespace
}  // namespace kxmirror
