#pragma once
// The mirroring window. As a frame sink it receives decoded frames on the decoder's thread and
// hands the newest one to the main thread through a one-frame buffer and VL_EVENT_NEW_FRAME;
// everything else runs on the main thread: the window opens on VL_EVENT_OPEN_WINDOW (after the
// video stream opened its sinks), frames are uploaded and drawn by render fit and orientation,
// the window follows the content size (deferred while fullscreen, maximized or minimized), and
// after a disconnection the "disconnected" icon shows for two seconds. Without video the window
// shows the program icon at its own size.
//
// Input (the input manager, mouse capture) and the flex display's resize requests to the
// device need the control path and are not part of the screen yet.
//
// Lifecycle: vl_screen_init, (frames), vl_screen_interrupt, vl_screen_join, vl_screen_destroy.

#include <cstdint>

#include "disconnect.h"
#include "fps_counter.h"
#include "input/input_manager.h"
#include "input/mouse_capture.h"
#include "frame_buffer.h"
#include "geometry.h"
#include "media/sink.h"
#include "options.h"
#include "texture.h"
#include "util/thread.h"

union SDL_Event;

namespace kxmirror {

struct vl_controller;

struct vl_screen_params {
  // With the flex display, asked to resize the device's display to the window; may be null.
  vl_controller* controller = nullptr;
  bool video = true;
  bool flex_display = false;
  const char* window_title = "";
  bool always_on_top = false;
  std::int16_t window_x = VL_WINDOW_POSITION_UNDEFINED;
  std::int16_t window_y = VL_WINDOW_POSITION_UNDEFINED;
  std::uint16_t window_width = 0;  // 0: automatic
  std::uint16_t window_height = 0;
  std::uint32_t background_color = 0;  // 0xRRGGBB
  bool window_borderless = false;
  bool window_aspect_ratio_lock = false;
  vl_render_fit render_fit = VL_RENDER_FIT_LETTERBOX;
  vl_orientation orientation = VL_ORIENTATION_0;
  bool mipmaps = true;
  bool fullscreen = false;
  bool start_fps_counter = false;
  // The input manager's settings; its controller and screen come from here.
  vl_input_manager_params input;
};

struct vl_screen : vl_frame_sink {
  vl_controller* controller = nullptr;
  // The window size the client itself just asked for, so that the resize event it causes does
  // not bounce back to the device as a display-resize request.
  bool resize_tracking = false;
  vl_tick resize_tracking_time = 0;
  vl_size resize_tracking_size;
  bool video = false;
  bool flex_display = false;
  bool aspect_ratio_lock = false;
  std::uint8_t bg_r = 0, bg_g = 0, bg_b = 0;
  vl_render_fit render_fit = VL_RENDER_FIT_LETTERBOX;
  std::int16_t req_x = 0, req_y = 0;
  std::uint16_t req_width = 0, req_height = 0;
  bool req_fullscreen = false;
  bool start_fps_counter = false;

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  vl_texture tex;
  vl_fps_counter fps_counter;

  vl_mutex mutex;  // guards the frame buffer and pending_keep_size
  vl_frame_buffer fb;
  bool pending_keep_size = false;
  bool session_keep_size = false;  // written on the decoder thread before frames flow

  vl_size frame_size;
  vl_size content_size;
  vl_orientation orientation = VL_ORIENTATION_0;
  vl_frect rect;

  bool resize_pending = false;
  vl_size resize_pending_content;
  bool window_shown = false;
  bool window_opened = false;

  AVFrame* frame = nullptr;  // on display
  bool paused = false;
  AVFrame* resume_frame = nullptr;

  vl_input_manager im;
  // Serves a mouse processor in relative mode.
  vl_mouse_capture mc;

  bool disconnected = false;
  bool disconnect_started = false;
  vl_disconnect disconnect;
};

bool vl_screen_init(vl_screen* screen, const vl_screen_params& params);
void vl_screen_destroy(vl_screen* screen);
void vl_screen_interrupt(vl_screen* screen);
void vl_screen_join(vl_screen* screen);
void vl_screen_hide_window(vl_screen* screen);

// Every main-loop event the session does not consume itself.
void vl_screen_handle_event(vl_screen* screen, const SDL_Event* event);
// After the main loop ended on a device disconnection: the icon until the timer fires or a
// quit request arrives.
void vl_screen_handle_disconnection(vl_screen* screen);

void vl_screen_set_orientation(vl_screen* screen, vl_orientation orientation);
void vl_screen_set_paused(vl_screen* screen, bool paused);
void vl_screen_toggle_fullscreen(vl_screen* screen);
// Removes the borders around the content (letterbox: the optimal size within the window,
// recentred; unscaled: the content size, the content kept in place).
void vl_screen_resize_to_fit(vl_screen* screen);
// The window at the content size, one frame pixel per window pixel.
void vl_screen_resize_to_pixel_perfect(vl_screen* screen);

// Draws the current texture (or only the background).
void vl_screen_render(vl_screen* screen, bool update_content_rect);

}  // namespace kxmirror
