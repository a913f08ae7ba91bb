// The mirroring session: set-up in a fixed order once the server connected, the event loop on
// the main thread, and a teardown that wakes every thread before joining any.

#include "vistrel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "control/controller.h"
#include "events.h"
#include "media/audio_player.h"
#include "media/decoder.h"
#include "media/delay_buffer.h"
#include "media/demuxer.h"
#include "media/recorder.h"
#include "screen.h"
#include "server.h"
#include "util/log.h"
#include "util/quit_signal.h"
#include "util/rand.h"
#include "util/env.h"
#include "util/sdl.h"
#include "util/sdl_audio.h"
#include "util/sdl_input.h"
#include "util/sdl_window.h"
#include "util/tick.h"
#include "util/timeout.h"
#include "vistrel_input.h"

namespace kxmirror {

namespace {

void on_connection_failed(vl_server*, void*) { vl_push_event(VL_EVENT_SERVER_CONNECTION_FAILED); }

void on_connected(vl_server*, void*) { vl_push_event(VL_EVENT_SERVER_CONNECTED); }

void on_disconnected(vl_server*, void*) { LOGD("Server disconnected"); }

void on_quit_requested(void*) { vl_push_event(SDL_EVENT_QUIT); }

void on_video_demuxer_ended(vl_demuxer*, vl_demuxer_status status, void*) {
  if (status == VL_DEMUXER_STATUS_EOS) {
    vl_push_event(VL_EVENT_DEVICE_DISCONNECTED);
  } else {
    vl_push_event(VL_EVENT_DEMUXER_ERROR);
  }
}

void on_audio_demuxer_ended(vl_demuxer*, vl_demuxer_status status, void* userdata) {
  const auto* options = static_cast<const vl_options*>(userdata);
  if (status == VL_DEMUXER_STATUS_EOS) {
    vl_push_event(VL_EVENT_DEVICE_DISCONNECTED);
  } else if (status == VL_DEMUXER_STATUS_ERROR || options->require_audio) {
    vl_push_event(VL_EVENT_DEMUXER_ERROR);
  }
}

void on_controller_ended(vl_controller*, bool error, void*) {
  if (error) {
    vl_push_event(VL_EVENT_CONTROLLER_ERROR);
  } else {
    vl_push_event(VL_EVENT_DEVICE_DISCONNECTED);
  }
}

void on_timeout(vl_timeout*, void*) { vl_push_event(VL_EVENT_TIME_LIMIT_REACHED); }

void on_recorder_ended(vl_recorder*, bool success, void*) {
  if (!success) {
    vl_push_event(VL_EVENT_RECORDER_ERROR);
  }
}

// A random 31-bit session identifier: the jrand48 generator seeded from the clock.
std::uint32_t make_scid() {
  vl_rand rand;
  vl_rand_init(&rand);
  return vl_rand_u32(&rand) & 0x7FFFFFFF;
}

// Listing mode: the server thread runs the listing; its end is the answer.
int wait_for_listing() {
  for (;;) {
    vl_sdl_event_buffer event;
    if (!vl_sdl_wait_event(event.get())) {
      LOGE("SDL_WaitEvent() error: %s", vl_sdl_get_error());
      return 1;
    }
    std::uint32_t type = vl_sdl_event_type(event.get());
    if (type == VL_EVENT_SERVER_CONNECTED || type == SDL_EVENT_QUIT) {
      return 0;
    }
    if (type == VL_EVENT_SERVER_CONNECTION_FAILED) {
      return 1;
    }
  }
}

enum class connection { connected, failed, quit };

connection wait_for_connection() {
  for (;;) {
    vl_sdl_event_buffer event;
    if (!vl_sdl_wait_event(event.get())) {
      LOGE("SDL_WaitEvent() error: %s", vl_sdl_get_error());
      LOGE("Server connection failed");
      return connection::failed;
    }
    switch (vl_sdl_event_type(event.get())) {
      case VL_EVENT_SERVER_CONNECTED:
        LOGD("Server connected");
        return connection::connected;
      case VL_EVENT_SERVER_CONNECTION_FAILED:
        LOGE("Server connection failed");
        return connection::failed;
      case SDL_EVENT_QUIT:
        LOGD("User requested to quit");
        return connection::quit;
      default:
        break;
    }
  }
}

struct loop_end {
  int code;
  bool disconnected;
};

loop_end run_event_loop(vl_screen* screen) {
  for (;;) {
    vl_sdl_event_buffer event;
    if (!vl_sdl_wait_event(event.get())) {
      return {1, false};
    }
    switch (vl_sdl_event_type(event.get())) {
      case SDL_EVENT_QUIT:
        LOGD("User requested to quit");
        return {0, false};
      case VL_EVENT_DEVICE_DISCONNECTED:
        LOGW("Device disconnected");
        if (screen) {
          vl_screen_handle_event(screen, event.get());
        }
        return {2, true};
      case VL_EVENT_DEMUXER_ERROR:
        LOGE("Demuxer error");
        return {1, false};
      case VL_EVENT_RECORDER_ERROR:
        LOGE("Recorder error");
        return {1, false};
      case VL_EVENT_TIME_LIMIT_REACHED:
        LOGI("Time limit reached");
        return {0, false};
      case VL_EVENT_CONTROLLER_ERROR:
        LOGE("Controller error");
        return {1, false};
      case VL_EVENT_AOA_OPEN_ERROR:
        LOGE("AOA open error");
        return {1, false};
      default:
        if (screen) {
          vl_screen_handle_event(screen, event.get());
        }
        break;
    }
  }
}

vl_screen_params screen_params_of(const vl_options& o, const char* device_name) {
  vl_screen_params p;
  p.video = o.video_playback;
  p.flex_display = o.flex_display;
  p.window_title = o.window_title ? o.window_title : device_name;
  p.always_on_top = o.always_on_top;
  p.window_x = o.window_x;
  p.window_y = o.window_y;
  p.window_width = o.window_width;
  p.window_height = o.window_height;
  p.background_color = o.background_color;
  p.window_borderless = o.window_borderless;
  p.window_aspect_ratio_lock = o.window_aspect_ratio_lock;
  p.render_fit = o.render_fit;
  p.orientation = o.display_orientation;
  p.mipmaps = o.mipmaps;
  p.fullscreen = o.fullscreen;
  p.start_fps_counter = o.start_fps_counter;
  return p;
}

// Everything a running session owns, with what was set up and started.
struct session {
  const vl_options* options = nullptr;
  vl_server server;
  bool server_started = false;
  vl_demuxer video_demuxer;
  vl_demuxer audio_demuxer;
  bool video_demuxer_started = false;
  bool audio_demuxer_started = false;
  vl_decoder video_decoder;
  vl_decoder audio_decoder;
  vl_controller controller;
  bool controller_initialized = false;
  bool controller_started = false;
  vl_file_pusher file_pusher;
  bool file_pusher_initialized = false;
  // The input processors, the UHID router and accessory mode.
  vl_session_input input;
  bool input_initialized = false;
  vl_screen screen;
  bool screen_initialized = false;
  vl_timeout timeout;
  bool timeout_initialized = false;
  bool timeout_started = false;

  // Recording, the video delay and the audio output.
  vl_recorder recorder;
  bool recorder_initialized = false;
  bool recorder_started = false;
  vl_delay_buffer video_buffer;
  vl_audio_player audio_player;
};

// ---- recording, the video delay and the audio output ---------------------------------------

// The audio subsystem; without a driver chosen by the user and none that starts, the dummy
// driver, so that mirroring goes on without sound.
bool init_audio() {
  if (vl_sdl_init_audio()) {
    return true;
  }
  if (vl_get_env("SDL_AUDIODRIVER")) {
    LOGE("Could not initialize SDL audio: %s", vl_sdl_get_error());
    return false;
  }
  LOGW("Could not initialize SDL audio: %s (falling back to the dummy audio driver: no sound)", vl_sdl_get_error());
  if (!vl_sdl_set_hint("SDL_AUDIODRIVER", "dummy") || !vl_sdl_init_audio()) {
    LOGE("Could not initialize SDL audio: %s", vl_sdl_get_error());
    return false;
  }
  return true;
}

// Started before the demuxers, so that it is there when their sinks open.
bool start_recorder(session* s) {
  const vl_options& o = *s->options;
  static const vl_recorder_callbacks recorder_cbs = {on_recorder_ended};
  if (!vl_recorder_init(&s->recorder, o.record_filename, o.record_format, o.video, o.audio, o.record_orientation,
                        &recorder_cbs, nullptr)) {
    return false;
  }
  s->recorder_initialized = true;
  if (!vl_recorder_start(&s->recorder)) {
    return false;
  }
  s->recorder_started = true;
  if (o.video) {
    vl_packet_source_add_sink(&s->video_demuxer.packet_source, &s->recorder.video_sink);
  }
  if (o.audio) {
    vl_packet_source_add_sink(&s->audio_demuxer.packet_source, &s->recorder.audio_sink);
  }
  return true;
}

// The screen as the video decoder's sink, behind a delay buffer when a delay is set.
void connect_screen(session* s) {
  if (s->options->video_buffer > 0) {
    vl_delay_buffer_init(&s->video_buffer, s->options->video_buffer, true);
    vl_frame_source_add_sink(&s->video_buffer.frame_source, &s->screen);
    vl_frame_source_add_sink(&s->video_decoder.frame_source, &s->video_buffer);
  } else {
    vl_frame_source_add_sink(&s->video_decoder.frame_source, &s->screen);
  }
}

void start_audio_player(session* s) {
  vl_audio_player_init(&s->audio_player, s->options->audio_buffer, s->options->audio_output_buffer);
  vl_frame_source_add_sink(&s->audio_decoder.frame_source, &s->audio_player);
}

// ---------------------------------------------------------------------------------------------

// Set-up after the connection; false ends the session with 1.
bool start_media(session* s) {
  const vl_options& o = *s->options;
  if (o.video) {
    static const vl_demuxer_callbacks video_cbs = {on_video_demuxer_ended};
    vl_demuxer_init(&s->video_demuxer, "video", s->server.video_socket, &video_cbs, nullptr);
  }
  if (o.audio) {
    static const vl_demuxer_callbacks audio_cbs = {on_audio_demuxer_ended};
    vl_demuxer_init(&s->audio_demuxer, "audio", s->server.audio_socket, &audio_cbs,
                    const_cast<vl_options*>(s->options));
  }
  if (o.video_playback) {
    vl_decoder_init(&s->video_decoder, "video");
    vl_packet_source_add_sink(&s->video_demuxer.packet_source, &s->video_decoder);
  }
  if (o.audio_playback) {
    vl_decoder_init(&s->audio_decoder, "audio");
    vl_packet_source_add_sink(&s->audio_demuxer.packet_source, &s->audio_decoder);
  }
  if (o.record_filename && !start_recorder(s)) {
    return false;
  }
  if (o.window && o.control) {
    if (!vl_file_pusher_init(&s->file_pusher, s->server.serial.c_str(), o.push_target)) {
      return false;
    }
    s->file_pusher_initialized = true;
  }
  if (o.control) {
    static const vl_controller_callbacks controller_cbs = {on_controller_ended};
    if (!vl_controller_init(&s->controller, s->server.control_socket, &controller_cbs, nullptr)) {
      return false;
    }
    s->controller_initialized = true;
    // Input: accessory mode, the processors of each mode, the UHID router. Its teardown steps
    // act on what its own flags say was set up, also after a failure here.
    s->input_initialized = true;
    if (!vl_session_input_init(&s->input, o, &s->controller, s->server.serial.c_str())) {
      return false;
    }
    vl_controller_configure(&s->controller, vl_session_input_acksync(&s->input),
                            vl_session_input_uhid_devices(&s->input));
    if (!vl_controller_start(&s->controller)) {
      return false;
    }
    s->controller_started = true;
  }
  if (o.window) {
    vl_screen_params params = screen_params_of(o, s->server.info.device_name);
    params.controller = s->controller_initialized ? &s->controller : nullptr;
    params.input.fp = s->file_pusher_initialized ? &s->file_pusher : nullptr;
    params.input.kp = s->input.kp;
    params.input.mp = s->input.mp;
    params.input.gp = s->input.gp;
    params.input.camera = o.video_source == VL_VIDEO_SOURCE_CAMERA;
    params.input.mouse_bindings = o.mouse_bindings;
    params.input.legacy_paste = o.legacy_paste;
    params.input.clipboard_autosync = o.clipboard_autosync;
    params.input.shortcut_mods = o.shortcut_mods;
    if (!vl_screen_init(&s->screen, params)) {
      return false;
    }
    s->screen_initialized = true;
    if (o.video_playback) {
      connect_screen(s);
    }
  }
  if (o.audio_playback) {
    start_audio_player(s);
  }
  if (o.video) {
    if (!vl_demuxer_start(&s->video_demuxer)) {
      return false;
    }
    s->video_demuxer_started = true;
  }
  if (o.audio) {
    if (!vl_demuxer_start(&s->audio_demuxer)) {
      return false;
    }
    s->audio_demuxer_started = true;
  }
  if (o.control && o.turn_screen_off) {
    vl_control_msg msg;
    msg.type = VL_CONTROL_MSG_TYPE_DISPLAY_POWER;
    msg.set_display_power.on = false;
    if (!vl_controller_push_msg(&s->controller, &msg)) {
      LOGW("Could not request 'set display power'");
    }
  }
  if (o.time_limit) {
    if (!vl_timeout_init(&s->timeout)) {
      return false;
    }
    s->timeout_initialized = true;
    if (!vl_timeout_start(&s->timeout, vl_tick_now() + o.time_limit, on_timeout, nullptr)) {
      return false;
    }
    s->timeout_started = true;
  }
  if (o.control && o.gamepad_input_mode != VL_GAMEPAD_INPUT_MODE_DISABLED) {
    vl_session_input_post_present_gamepads();
  }
  if (o.control && o.start_app) {
    vl_control_msg msg;
    msg.type = VL_CONTROL_MSG_TYPE_START_APP;
    msg.start_app.name = strdup(o.start_app);
    if (!msg.start_app.name) {
      LOG_OOM();
      return false;
    }
    if (!vl_controller_push_msg(&s->controller, &msg)) {
      LOGW("Could not request start app '%s'", o.start_app);
      std::free(msg.start_app.name);
    }
  }
  return true;
}

void teardown(session* s, bool disconnected) {
  vl_main_thread_stop();
  if (s->timeout_started) {
    vl_timeout_stop(&s->timeout);
  }
  if (s->input_initialized) {
    vl_session_input_stop(&s->input);  // the accessory thread and USB events
  }
  if (s->controller_started) {
    vl_controller_stop(&s->controller);
  }
  if (s->file_pusher_initialized) {
    vl_file_pusher_stop(&s->file_pusher);
  }
  if (s->recorder_started) {
    vl_recorder_stop(&s->recorder);
  }
  if (s->screen_initialized) {
    vl_screen_interrupt(&s->screen);
  }
  if (s->server_started) {
    vl_server_stop(&s->server);  // wakes the demuxers' reads
  }
  if (s->screen_initialized) {
    if (disconnected) {
      vl_screen_handle_disconnection(&s->screen);
    }
    LOGD("Quit...");
    vl_screen_hide_window(&s->screen);
  }
  if (s->timeout_started) {
    vl_timeout_join(&s->timeout);
  }
  if (s->timeout_initialized) {
    vl_timeout_destroy(&s->timeout);
  }
  if (s->video_demuxer_started) {
    vl_demuxer_join(&s->video_demuxer);
  }
  if (s->audio_demuxer_started) {
    vl_demuxer_join(&s->audio_demuxer);
  }
  if (s->input_initialized) {
    vl_session_input_join_destroy(&s->input);
  }
  if (s->screen_initialized) {
    vl_screen_join(&s->screen);
    vl_screen_destroy(&s->screen);
  }
  if (s->controller_started) {
    vl_controller_join(&s->controller);
  }
  if (s->controller_initialized) {
    vl_controller_destroy(&s->controller);
  }
  if (s->input_initialized) {
    // After the receiver, which acknowledges into it, has been joined.
    vl_session_input_destroy_acksync(&s->input);
  }
  if (s->recorder_started) {
    vl_recorder_join(&s->recorder);
  }
  if (s->recorder_initialized) {
    vl_recorder_destroy(&s->recorder);
  }
  if (s->file_pusher_initialized) {
    vl_file_pusher_join(&s->file_pusher);
    vl_file_pusher_destroy(&s->file_pusher);
  }
  if (s->server_started) {
    vl_server_join(&s->server);
  }
}

}  // namespace

int vistrel(const vl_options* options) {
  if (!vl_sdl_init_events()) {
    LOGE("Could not initialize SDL: %s", vl_sdl_get_error());
    return 1;
  }
  if (!net_init()) {
    vl_sdl_quit_events();
    return 1;
  }

  session s;
  s.options = options;
  static const vl_server_callbacks cbs = {on_connection_failed, on_connected, on_disconnected};
  vl_server_params params = vl_server_params_from_options(make_scid(), *options);
  if (!vl_server_init(&s.server, params, &cbs, nullptr)) {
    vl_sdl_quit_events();
    return 1;
  }

  vl_quit_signal quit;
  if (!vl_quit_signal_start(&quit, on_quit_requested, nullptr)) {
    LOGW("Could not set Ctrl+C handler");
  }
  vl_sdl_set_hints(options->render_driver, options->disable_screensaver);

  int ret = 1;
  bool disconnected = false;
  bool video_initialized = false;
  bool audio_initialized = false;
  bool gamepad_initialized = false;
  s.server_started = vl_server_start(&s.server);
  if (s.server_started) {
    if (options->list) {
      ret = wait_for_listing();
    } else {
      bool ready = true;
      if (options->window || (options->control && options->clipboard_autosync)) {
        video_initialized = vl_sdl_init_video();
        if (!video_initialized) {
          if (options->video_playback) {
            LOGE("Could not initialize SDL video: %s", vl_sdl_get_error());
            ready = false;
          } else {
            LOGW("Could not initialize SDL video: %s", vl_sdl_get_error());
          }
        }
      }
      if (ready && options->audio_playback) {
        audio_initialized = init_audio();
        ready = audio_initialized;
      }
      if (ready && options->gamepad_input_mode != VL_GAMEPAD_INPUT_MODE_DISABLED) {
        gamepad_initialized = vl_sdl_init_gamepad();
        if (!gamepad_initialized) {
          LOGE("Could not initialize SDL gamepad: %s", vl_sdl_get_error());
          ready = false;
        }
      }
      if (ready) {
        connection c = wait_for_connection();
        if (c == connection::quit) {
          ret = 0;
        } else if (c == connection::connected) {
          LOGI("Device: [%s]", s.server.info.device_name);
          if (start_media(&s)) {
            loop_end end = run_event_loop(s.screen_initialized ? &s.screen : nullptr);
            ret = end.code;
            disconnected = end.disconnected;
          }
        }
      }
    }
  }

  teardown(&s, disconnected);
  vl_quit_signal_stop(&quit);
  vl_server_destroy(&s.server);
  if (gamepad_initialized) {
    vl_sdl_quit_gamepad();
  }
  if (video_initialized) {
    vl_sdl_quit_video();
  }
  if (audio_initialized) {
    vl_sdl_quit_audio();
  }
  vl_sdl_quit_events();
  net_cleanup();
  return ret;
}

}  // namespace kxmirror
