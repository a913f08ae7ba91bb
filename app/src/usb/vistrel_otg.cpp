#include "usb/vistrel_otg.h"

#include "adb/adb.h"
#include "events.h"
#include "input/gamepad_hid.h"
#include "input/mouse_hid.h"
#include "screen.h"
#include "usb/aoa_hid.h"
#include "usb/aoa_keyboard.h"
#include "usb/aoa_sink.h"
#include "usb/usb.h"
#include "util/log.h"
#include "util/sdl.h"
#include "util/sdl_input.h"
#include "util/sdl_window.h"

namespace kxmirror {
namespace {

void on_usb_disconnected(vl_usb*, void*) { vl_push_event(VL_EVENT_DEVICE_DISCONNECTED); }

const vl_usb_callbacks USB_CBS = {on_usb_disconnected};

// The adb server holds the device's USB interface: it must let go before we open it.
void kill_adb_server() {
  LOGI("Killing adb server (if any)...");
  if (vl_adb_init()) {
    vl_adb_kill_server(nullptr, VL_ADB_SILENT);
    vl_adb_destroy();
  } else {
    LOGW("Could not call adb executable, adb server not killed");
  }
}

struct otg {
  const vl_options* options = nullptr;
  vl_usb usb;
  bool usb_initialized = false;
  bool usb_connected = false;
  vl_aoa aoa;
  bool aoa_initialized = false;
  bool aoa_started = false;
  vl_keyboard_aoa keyboard;
  vl_aoa_sink sink;
  vl_mouse_hid mouse;
  vl_gamepad_hid gamepad;
  vl_key_processor* kp = nullptr;
  vl_mouse_processor* mp = nullptr;
  vl_gamepad_processor* gp = nullptr;
  vl_screen screen;
  bool screen_initialized = false;
};

void stop_device(otg* o) {
  if (o->aoa_started) {
    vl_aoa_stop(&o->aoa);
  }
  if (o->usb_connected) {
    vl_usb_stop(&o->usb);
  }
}

int run_event_loop(otg* o) {
  for (;;) {
    vl_sdl_event_buffer event;
    if (!vl_sdl_wait_event(event.get())) {
      stop_device(o);
      vl_screen_interrupt(&o->screen);
      return 1;
    }
    switch (vl_sdl_event_type(event.get())) {
      case VL_EVENT_DEVICE_DISCONNECTED:
        LOGW("Device disconnected");
        vl_screen_handle_event(&o->screen, event.get());
        stop_device(o);
        vl_screen_interrupt(&o->screen);
        vl_screen_handle_disconnection(&o->screen);
        return 2;
      case VL_EVENT_AOA_OPEN_ERROR:
        LOGE("AOA open error");
        stop_device(o);
        vl_screen_interrupt(&o->screen);
        return 1;
      case SDL_EVENT_QUIT:
        LOGD("User requested to quit");
        stop_device(o);
        vl_screen_interrupt(&o->screen);
        return 0;
      default:
        vl_screen_handle_event(&o->screen, event.get());
        break;
    }
  }
}

// Steps 3 to 5: USB, the accessory channel and its processors, the window. False: 1.
bool open_device(otg* o, vl_usb_backend* backend) {
  const vl_options& opt = *o->options;
  if (!vl_usb_init(&o->usb, backend)) {
    LOGE("Failed to initialize USB");
    return false;
  }
  o->usb_initialized = true;
  vl_usb_device device;
  if (!vl_usb_select_device(&o->usb, opt.serial, &device)) {
    return false;
  }
  bool ok = vl_usb_connect(&o->usb, &device, &USB_CBS, nullptr);
  o->usb_connected = ok;
  if (ok) {
    ok = vl_aoa_init(&o->aoa, &o->usb, nullptr);
    o->aoa_initialized = ok;
    vl_aoa_sink_init(&o->sink, &o->aoa);
  }
  if (ok && opt.keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_AOA) {
    ok = vl_keyboard_aoa_init(&o->keyboard, &o->aoa);
    o->kp = ok ? &o->keyboard.key_processor : nullptr;
  }
  if (ok && opt.mouse_input_mode == VL_MOUSE_INPUT_MODE_AOA) {
    ok = vl_mouse_hid_init(&o->mouse, &o->sink.sink);
    o->mp = ok ? &o->mouse.mouse_processor : nullptr;
  }
  if (ok && opt.gamepad_input_mode == VL_GAMEPAD_INPUT_MODE_AOA) {
    vl_gamepad_hid_init(&o->gamepad, &o->sink.sink);
    o->gp = &o->gamepad.gamepad_processor;
  }
  if (ok) {
    ok = vl_aoa_start(&o->aoa);
    o->aoa_started = ok;
  }
  if (ok) {
    vl_screen_params params;
    params.video = false;
    params.window_title = opt.window_title ? opt.window_title : device.product ? device.product : "vistrel";
    params.always_on_top = opt.always_on_top;
    params.window_x = opt.window_x;
    params.window_y = opt.window_y;
    params.window_width = opt.window_width;
    params.window_height = opt.window_height;
    params.window_borderless = opt.window_borderless;
    params.mipmaps = opt.mipmaps;
    // No controller and no file pusher: no device shortcuts, no file drop.
    params.input.kp = o->kp;
    params.input.mp = o->mp;
    params.input.gp = o->gp;
    params.input.mouse_bindings = opt.mouse_bindings;
    params.input.clipboard_autosync = false;
    params.input.shortcut_mods = opt.shortcut_mods;
    ok = vl_screen_init(&o->screen, params);
    o->screen_initialized = ok;
    if (!ok) {
      stop_device(o);
    }
  }
  vl_usb_device_destroy(&o->usb, &device);
  return ok;
}

void clean_up(otg* o) {
  if (o->aoa_started) {
    vl_aoa_join(&o->aoa);
  }
  if (o->aoa_initialized) {
    vl_aoa_destroy(&o->aoa);
  }
  if (o->usb_connected) {
    vl_usb_join(&o->usb);
    vl_usb_disconnect(&o->usb);
  }
  if (o->usb_initialized) {
    vl_usb_destroy(&o->usb);
  }
  if (o->screen_initialized) {
    vl_screen_join(&o->screen);
    vl_screen_destroy(&o->screen);
  }
}

}  // namespace

int vistrel_otg(const vl_options* options, vl_usb_backend* backend) {
  vl_sdl_set_hints(options->render_driver, options->disable_screensaver);
  if (!vl_sdl_init_events() || !vl_sdl_init_video()) {
    LOGE("Could not initialize SDL: %s", vl_sdl_get_error());
    vl_sdl_quit_events();
    return 1;
  }
  bool gamepad_initialized = false;
  if (options->gamepad_input_mode != VL_GAMEPAD_INPUT_MODE_DISABLED) {
    gamepad_initialized = vl_sdl_init_gamepad();
    if (!gamepad_initialized) {
      LOGE("Could not initialize SDL gamepad: %s", vl_sdl_get_error());
    }
  }

  kill_adb_server();

  otg o;
  o.options = options;
  int ret = 1;
  if (open_device(&o, backend)) {
    ret = run_event_loop(&o);
    LOGD("Quit...");
    vl_screen_hide_window(&o.screen);
  } else {
    stop_device(&o);
  }
  clean_up(&o);

  if (gamepad_initialized) {
    vl_sdl_quit_gamepad();
  }
  vl_sdl_quit_video();
  vl_sdl_quit_events();
  return ret;
}

}  // namespace kxmirror
