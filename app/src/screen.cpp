#include "screen.h"

#include <cmath>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "control/controller.h"
#include "events.h"
#include "icon.h"
#include "util/log.h"
#include "util/sdl.h"
#include "util/sdl_input.h"
#include "util/sdl_window.h"

namespace kxmirror {

namespace {

constexpr vl_tick DISCONNECTED_ICON_DELAY = VL_TICK_FROM_SEC(2);
// A resize event this long after the client's own resize is the user's.
constexpr vl_tick RESIZE_TRACKING_LIFETIME = 2999999;
constexpr std::uint16_t DEFAULT_WINDOW_SIZE = 256;

vl_screen* as_screen(vl_frame_sink* sink) { return static_cast<vl_screen*>(sink); }

const char* orientation_name(vl_orientation o) {
  switch (o) {
    case VL_ORIENTATION_0:
      return "0";
    case VL_ORIENTATION_90:
      return "90";
    case VL_ORIENTATION_180:
      return "180";
    case VL_ORIENTATION_270:
      return "270";
    case VL_ORIENTATION_FLIP_0:
      return "flip0";
    case VL_ORIENTATION_FLIP_90:
      return "flip90";
    case VL_ORIENTATION_FLIP_180:
      return "flip180";
    case VL_ORIENTATION_FLIP_270:
      return "flip270";
  }
  return "(unknown)";
}

vl_size window_size(vl_screen* s) {
  vl_size size;
  vl_sdl_get_window_size(s->window, &size.width, &size.height);
  return size;
}

// A window in any of these states is not resized by the screen.
bool is_windowed(vl_screen* s) {
  return !(vl_sdl_get_window_flags(s->window) &
           (VL_SDL_WINDOW_FULLSCREEN | VL_SDL_WINDOW_MINIMIZED | VL_SDL_WINDOW_MAXIMIZED));
}

// The primary display's usable area, or none (logged).
std::optional<vl_size> usable_bounds() {
  std::uint16_t w, h;
  if (!vl_sdl_get_display_usable_bounds(&w, &h)) {
    LOGW("Could not get display usable bounds: %s", vl_sdl_get_error());
    return std::nullopt;
  }
  return vl_size{w, h};
}

void update_content_rect(vl_screen* s) {
  bool video = s->video && !s->disconnected;
  s->rect = vl_geometry_content_rect(window_size(s), s->content_size, video, s->render_fit);
}

void lock_aspect_ratio(vl_screen* s, vl_size content) {
  if (!s->aspect_ratio_lock || !content.width || !content.height) {
    return;
  }
  float ratio = static_cast<float>(content.width) / static_cast<float>(content.height);
  if (!vl_sdl_set_window_aspect_ratio(s->window, ratio, ratio)) {
    LOGW("Could not set window aspect ratio: %s", vl_sdl_get_error());
  }
}

void resize_for_content(vl_screen* s, vl_size old_content, vl_size new_content) {
  vl_size target =
      vl_geometry_resize_for_content(window_size(s), old_content, new_content, s->flex_display, usable_bounds());
  lock_aspect_ratio(s, new_content);
  vl_sdl_set_window_size(s->window, target.width, target.height);
}

void apply_pending_resize(vl_screen* s) {
  if (s->resize_pending) {
    resize_for_content(s, s->resize_pending_content, s->content_size);
    s->resize_pending = false;
  }
}

void track_resize(vl_screen* s, vl_size size) {
  LOGV("Track resize: %ux%u", unsigned{size.width}, unsigned{size.height});
  s->resize_tracking = true;
  s->resize_tracking_time = vl_tick_now();
  s->resize_tracking_size = size;
}

// Asks the device to give its display the window's size (turned for odd orientations).
void request_resize_display(vl_screen* s, vl_size window, vl_orientation orientation) {
  if (vl_orientation_is_swap(orientation)) {
    std::swap(window.width, window.height);
  }
  LOGV("resize_display(%u, %u)", unsigned{window.width}, unsigned{window.height});
  if (s->controller) {
    vl_controller_resize_display(s->controller, window.width, window.height);
  }
}

// The content size changes: the window follows now, or once it is back to a normal window.
void set_content_size(vl_screen* s, vl_size new_content, bool allow_window_resize) {
  if (s->flex_display) {
    track_resize(s, new_content);
  }
  if (allow_window_resize) {
    if (is_windowed(s)) {
      resize_for_content(s, s->content_size, new_content);
    } else if (s->flex_display) {
      request_resize_display(s, window_size(s), s->orientation);
    } else if (!s->resize_pending) {
      s->resize_pending = true;
      s->resize_pending_content = s->content_size;
    }
  }
  s->content_size = new_content;
  update_content_rect(s);
}

bool apply_frame(vl_screen* s, bool allow_window_resize) {
  vl_fps_counter_add_rendered_frame(&s->fps_counter);
  const AVFrame* frame = s->frame;
  vl_size size{static_cast<std::uint16_t>(frame->width), static_cast<std::uint16_t>(frame->height)};
  if (!(size == s->frame_size)) {
    s->frame_size = size;
    set_content_size(s, vl_content_size(size, s->orientation), allow_window_resize);
  }
  if (!vl_texture_set_from_frame(&s->tex, frame)) {
    return false;
  }
  vl_screen_render(s, false);
  return true;
}

void promote_resume_frame(vl_screen* s) {
  if (!s->resume_frame) {
    return;
  }
  av_frame_free(&s->frame);
  s->frame = s->resume_frame;
  s->resume_frame = nullptr;
  if (!apply_frame(s, true)) {
    LOGE("Resume frame update failed");
  }
}

void handle_new_frame(vl_screen* s) {
  if (s->paused) {
    if (!s->resume_frame) {
      s->resume_frame = av_frame_alloc();
      if (!s->resume_frame) {
        LOG_OOM();
        LOGE("Frame update failed\n");
        return;
      }
    } else {
      av_frame_unref(s->resume_frame);
    }
    vl_lock_guard lock(&s->mutex);
    vl_frame_buffer_consume(&s->fb, s->resume_frame);
    return;
  }
  av_frame_unref(s->frame);
  bool keep_size;
  {
    vl_lock_guard lock(&s->mutex);
    vl_frame_buffer_consume(&s->fb, s->frame);
    keep_size = s->pending_keep_size;
  }
  if (!apply_frame(s, !keep_size)) {
    LOGE("Frame update failed\n");
  }
}

bool relative_mouse(const vl_screen* s) { return s->im.mp && s->im.mp->relative_mode; }

void activate_mouse_capture(vl_screen* s) {
  if (relative_mouse(s)) {
    vl_mouse_capture_set_active(&s->mc, true);
  }
}

void handle_input(vl_screen* s, const SDL_Event* event) {
  if (!relative_mouse(s) || !vl_mouse_capture_handle_event(&s->mc, event)) {
    vl_input_manager_handle_event(&s->im, event);
  }
  if (vl_sdl_event_type(event) == VL_SDL_EVENT_DROP_FILE) {
    vl_sdl_free_drop(event);
  }
}

void open_window(vl_screen* s) {
  if (s->window_opened) {
    return;
  }
  s->window_opened = true;
  int x = s->req_x == VL_WINDOW_POSITION_UNDEFINED ? VL_SDL_WINDOWPOS_CENTERED : s->req_x;
  int y = s->req_y == VL_WINDOW_POSITION_UNDEFINED ? VL_SDL_WINDOWPOS_CENTERED : s->req_y;
  vl_size size;
  vl_size content = s->content_size;
  if (!s->req_width && !s->req_height) {
    size = vl_geometry_optimal_size(content, content, usable_bounds());
  } else {
    std::uint32_t w = s->req_width, h = s->req_height;
    if (!w && content.height) {
      w = h * content.width / content.height;
    }
    if (!h && content.width) {
      h = w * content.height / content.width;
    }
    size = {static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
  }
  if (s->flex_display && size == content) {
    track_resize(s, size);
  }
  lock_aspect_ratio(s, content);
  vl_sdl_set_window_size(s->window, size.width, size.height);
  vl_sdl_set_window_position(s->window, x, y);
  if (s->req_fullscreen) {
    vl_screen_toggle_fullscreen(s);
  }
  if (s->start_fps_counter) {
    vl_fps_counter_start(&s->fps_counter);
  }
  s->window_shown = true;
  vl_sdl_show_window(s->window);
  activate_mouse_capture(s);
  update_content_rect(s);
  vl_screen_render(s, false);
}

void on_disconnect_icon_loaded(vl_disconnect*, SDL_Surface* icon, void*) {
  if (!vl_push_event_with_data(VL_EVENT_DISCONNECTED_ICON_LOADED, icon)) {
    vl_icon_destroy(icon);
  }
}

void on_disconnect_timeout(vl_disconnect*, void*) { vl_push_event(VL_EVENT_DISCONNECTED_TIMEOUT); }

const vl_disconnect_callbacks disconnect_cbs = {on_disconnect_icon_loaded, on_disconnect_timeout};

void handle_device_disconnected(vl_screen* s) {
  s->disconnected = true;
  if (!s->window_shown) {
    return;
  }
  vl_texture_reset(&s->tex);
  vl_screen_render(s, true);
  s->disconnect_started =
      vl_disconnect_start(&s->disconnect, vl_tick_now() + DISCONNECTED_ICON_DELAY, &disconnect_cbs, s);
}

// The window library delivers window events on the main thread: the tracking needs no lock.
void on_window_watch(void* userdata, std::uint32_t type, int w, int h) {
  auto* s = static_cast<vl_screen*>(userdata);
  if (!s->window_shown) {
    return;
  }
  if (type == VL_SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED) {
    vl_screen_render(s, true);
  } else if (type == VL_SDL_EVENT_WINDOW_RESIZED && s->flex_display) {
    vl_size size{static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
    if (s->resize_tracking && vl_tick_now() - s->resize_tracking_time > RESIZE_TRACKING_LIFETIME) {
      s->resize_tracking = false;
    }
    if (s->resize_tracking && size == s->resize_tracking_size) {
      LOGV("Ignore local resize: %ux%u", unsigned{size.width}, unsigned{size.height});
      s->resize_tracking = false;
      return;
    }
    request_resize_display(s, size, s->orientation);
  }
}

// ---- frame sink (decoder thread) ----------------------------------------------------------

bool screen_open(vl_frame_sink* sink, const AVCodecContext* ctx, const vl_stream_session* session) {
  vl_screen* s = as_screen(sink);
  if (ctx->width <= 0 || ctx->width > 0xFFFF || ctx->height <= 0 || ctx->height > 0xFFFF) {
    LOGE("Invalid video size: %dx%d", ctx->width, ctx->height);
    return false;
  }
  vl_size size{static_cast<std::uint16_t>(ctx->width), static_cast<std::uint16_t>(ctx->height)};
  if (session) {
    size = {static_cast<std::uint16_t>(session->width), static_cast<std::uint16_t>(session->height)};
    s->session_keep_size = session->keep_window_size;
  }
  // Read on the main thread only after VL_EVENT_OPEN_WINDOW, which the event queue orders.
  s->frame_size = size;
  s->content_size = vl_content_size(size, s->orientation);
  return vl_push_event(VL_EVENT_OPEN_WINDOW);
}

void screen_close(vl_frame_sink*) {}

bool screen_push(vl_frame_sink* sink, const AVFrame* frame) {
  vl_screen* s = as_screen(sink);
  bool skipped = false;
  bool ok;
  {
    vl_lock_guard lock(&s->mutex);
    ok = vl_frame_buffer_push(&s->fb, frame, &skipped);
    s->pending_keep_size = s->session_keep_size;
  }
  if (!ok) {
    return false;
  }
  if (skipped) {
    // A VL_EVENT_NEW_FRAME is already on its way and will take this newer frame.
    vl_fps_counter_add_skipped_frame(&s->fps_counter);
    return true;
  }
  return vl_push_event(VL_EVENT_NEW_FRAME);
}

bool screen_push_session(vl_frame_sink* sink, const vl_stream_session* session) {
  vl_screen* s = as_screen(sink);
  vl_lock_guard lock(&s->mutex);
  s->session_keep_size = session->keep_window_size;
  return true;
}

const vl_frame_sink_ops screen_ops = {screen_open, screen_close, screen_push, screen_push_session};

void destroy_partial(vl_screen* s, int stage) {
  // stage: how far init got (each step below undoes one).
  if (stage >= 5) {
    vl_texture_destroy(&s->tex);
  }
  if (stage >= 4) {
    vl_sdl_destroy_renderer(s->renderer);
  }
  if (stage >= 3) {
    vl_sdl_destroy_window(s->window);
  }
  if (stage >= 2) {
    vl_fps_counter_destroy(&s->fps_counter);
  }
  if (stage >= 1) {
    vl_frame_buffer_destroy(&s->fb);
    vl_mutex_destroy(&s->mutex);
  }
}

}  // namespace

bool vl_screen_init(vl_screen* s, const vl_screen_params& p) {
  s->ops = &screen_ops;
  s->video = p.video;
  s->flex_display = p.flex_display;
  s->controller = p.controller;
  s->resize_tracking = false;
  s->aspect_ratio_lock = p.window_aspect_ratio_lock;
  s->bg_r = static_cast<std::uint8_t>(p.background_color >> 16);
  s->bg_g = static_cast<std::uint8_t>(p.background_color >> 8);
  s->bg_b = static_cast<std::uint8_t>(p.background_color);
  s->render_fit = p.render_fit;
  s->req_x = p.window_x;
  s->req_y = p.window_y;
  s->req_width = p.window_width;
  s->req_height = p.window_height;
  s->req_fullscreen = p.fullscreen;
  s->start_fps_counter = p.start_fps_counter;
  s->paused = false;
  s->resume_frame = nullptr;
  s->disconnected = false;
  s->disconnect_started = false;
  s->window_shown = false;
  s->window_opened = false;
  s->resize_pending = false;
  s->session_keep_size = false;
  s->frame_size = {};
  s->content_size = {};

  if (!vl_mutex_init(&s->mutex)) {
    return false;
  }
  if (!vl_frame_buffer_init(&s->fb)) {
    vl_mutex_destroy(&s->mutex);
    return false;
  }
  if (!vl_fps_counter_init(&s->fps_counter)) {
    destroy_partial(s, 1);
    return false;
  }

  s->orientation = VL_ORIENTATION_0;
  if (p.video) {
    s->orientation = p.orientation;
    if (s->orientation != VL_ORIENTATION_0) {
      LOGI("Initial display orientation set to %s", orientation_name(s->orientation));
    }
  }

  vl_sdl_window_props props;
  props.title = p.window_title;
  props.x = p.window_x == VL_WINDOW_POSITION_UNDEFINED ? VL_SDL_WINDOWPOS_UNDEFINED : p.window_x;
  props.y = p.window_y == VL_WINDOW_POSITION_UNDEFINED ? VL_SDL_WINDOWPOS_UNDEFINED : p.window_y;
  props.width = p.window_width ? p.window_width : DEFAULT_WINDOW_SIZE;
  props.height = p.window_height ? p.window_height : DEFAULT_WINDOW_SIZE;
  props.flags = VL_SDL_WINDOW_HIDDEN | VL_SDL_WINDOW_HIGH_PIXEL_DENSITY;
  if (p.video) {
    props.flags |= VL_SDL_WINDOW_RESIZABLE;
  }
  if (p.always_on_top) {
    props.flags |= VL_SDL_WINDOW_ALWAYS_ON_TOP;
  }
  if (p.window_borderless) {
    props.flags |= VL_SDL_WINDOW_BORDERLESS;
  }
  s->window = vl_sdl_create_window(props);
  if (!s->window) {
    LOGE("Could not create window: %s", vl_sdl_get_error());
    destroy_partial(s, 2);
    return false;
  }
  s->renderer = vl_sdl_create_renderer(s->window);
  if (!s->renderer) {
    LOGE("Could not create renderer: %s", vl_sdl_get_error());
    destroy_partial(s, 3);
    return false;
  }
  vl_texture_init(&s->tex, s->renderer, p.mipmaps);

  vl_input_manager_params input = p.input;
  input.controller = p.controller;
  input.screen = s;
  vl_input_manager_init(&s->im, input);
  vl_mouse_capture_init(&s->mc, s->window, input.shortcut_mods);

  SDL_Surface* icon = vl_icon_load("kxmirror.png");
  if (icon) {
    vl_sdl_set_window_icon(s->window, icon);
    if (!p.video) {
      s->content_size = vl_size{static_cast<std::uint16_t>(vl_sdl_surface_width(icon)),
                                static_cast<std::uint16_t>(vl_sdl_surface_height(icon))};
      if (!vl_texture_set_from_surface(&s->tex, icon)) {
        LOGE("Could not set icon: %s", vl_sdl_get_error());
      }
    }
    vl_icon_destroy(icon);
  } else {
    LOGE("Could not load icon");
    if (!p.video) {
      s->content_size = vl_size{DEFAULT_WINDOW_SIZE, DEFAULT_WINDOW_SIZE};
    }
  }

  s->frame = av_frame_alloc();
  if (!s->frame) {
    LOG_OOM();
    destroy_partial(s, 5);
    return false;
  }

  if (p.video) {
    vl_sdl_add_window_watch(on_window_watch, s);
  } else {
    s->window_shown = true;
    vl_sdl_show_window(s->window);
    activate_mouse_capture(s);
    update_content_rect(s);
    vl_screen_render(s, false);
  }
  return true;
}

void vl_screen_interrupt(vl_screen* s) { vl_fps_counter_interrupt(&s->fps_counter); }

void vl_screen_join(vl_screen* s) {
  vl_fps_counter_join(&s->fps_counter);
  if (s->disconnect_started) {
    vl_disconnect_join(&s->disconnect);
  }
}

void vl_screen_hide_window(vl_screen* s) {
  vl_sdl_hide_window(s->window);
  s->window_shown = false;
}

void vl_screen_destroy(vl_screen* s) {
  if (s->video) {
    vl_sdl_remove_window_watch(on_window_watch, s);
  }
  if (s->disconnect_started) {
    vl_disconnect_destroy(&s->disconnect);
  }
  av_frame_free(&s->resume_frame);
  av_frame_free(&s->frame);
  destroy_partial(s, 5);
  vl_sdl_event_buffer event;
  if (vl_sdl_take_event(VL_EVENT_DISCONNECTED_ICON_LOADED, event.get())) {
    vl_icon_destroy(static_cast<SDL_Surface*>(vl_sdl_event_user_data1(event.get())));
  }
}

void vl_screen_render(vl_screen* s, bool update_rect) {
  if (update_rect) {
    update_content_rect(s);
  }
  vl_sdl_render_clear(s->renderer, s->bg_r, s->bg_g, s->bg_b);
  if (s->tex.texture) {
    float scale = vl_sdl_get_window_pixel_density(s->window, s->renderer);
    if (scale == 0) {
      LOGE("Cannot get scale value: %s", vl_sdl_get_error());
      scale = 1.0f;
    }
    vl_frect r{s->rect.x * scale, s->rect.y * scale, s->rect.w * scale, s->rect.h * scale};
    double angle = 0;
    bool flip = vl_orientation_is_mirror(s->orientation);
    if (s->orientation != VL_ORIENTATION_0) {
      angle = 90.0 * vl_orientation_get_rotation(s->orientation);
      if (vl_orientation_is_swap(s->orientation)) {
        // The texture is drawn unturned into a rectangle of the frame's shape, then turned
        // about the centre of the content rectangle.
        r.x += (r.w - r.h) / 2;
        r.y += (r.h - r.w) / 2;
        std::swap(r.w, r.h);
      }
    }
    r.x = std::trunc(r.x);
    r.y = std::trunc(r.y);
    if (!vl_sdl_render_texture(s->renderer, s->tex.texture, r.x, r.y, r.w, r.h, angle, flip)) {
      LOGE("Could not render texture: %s", vl_sdl_get_error());
    }
  }
  vl_sdl_render_present(s->renderer);
}

void vl_screen_handle_event(vl_screen* s, const SDL_Event* event) {
  switch (vl_sdl_event_type(event)) {
    case VL_EVENT_NEW_FRAME:
      handle_new_frame(s);
      return;
    case VL_EVENT_OPEN_WINDOW:
      open_window(s);
      return;
    case VL_EVENT_DEVICE_DISCONNECTED:
      handle_device_disconnected(s);
      vl_input_manager_handle_event(&s->im, event);
      return;
    case VL_SDL_EVENT_WINDOW_EXPOSED:
      vl_screen_render(s, true);
      return;
    case VL_SDL_EVENT_WINDOW_RESTORED:
      if (s->video && is_windowed(s)) {
        apply_pending_resize(s);
        vl_screen_render(s, true);
      }
      return;
    case VL_SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
      LOGD("Switched to fullscreen mode");
      return;
    case VL_SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
      LOGD("Switched to windowed mode");
      if (is_windowed(s)) {
        apply_pending_resize(s);
        vl_screen_render(s, true);
      }
      return;
    default:
      handle_input(s, event);
      return;
  }
}

void vl_screen_handle_disconnection(vl_screen* s) {
  if (!s->window_shown || !s->disconnect_started) {
    return;
  }
  for (;;) {
    vl_sdl_event_buffer event;
    if (!vl_sdl_wait_event(event.get())) {
      return;
    }
    switch (vl_sdl_event_type(event.get())) {
      case VL_EVENT_DISCONNECTED_ICON_LOADED: {
        auto* icon = static_cast<SDL_Surface*>(vl_sdl_event_user_data1(event.get()));
        if (vl_texture_set_from_surface(&s->tex, icon)) {
          s->content_size = vl_size{static_cast<std::uint16_t>(vl_sdl_surface_width(icon)),
                                    static_cast<std::uint16_t>(vl_sdl_surface_height(icon))};
          vl_screen_render(s, true);
        } else {
          LOGE("Could not set disconnected icon");
        }
        vl_icon_destroy(icon);
        break;
      }
      case SDL_EVENT_QUIT:
        LOGD("User requested to quit");
        vl_disconnect_interrupt(&s->disconnect);
        return;
      case VL_SDL_EVENT_WINDOW_EXPOSED:
        vl_screen_render(s, true);
        break;
      case VL_EVENT_DISCONNECTED_TIMEOUT:
        LOGD("Closing after device disconnection");
        return;
      default:
        break;
    }
  }
}

void vl_screen_set_orientation(vl_screen* s, vl_orientation orientation) {
  if (orientation == s->orientation) {
    return;
  }
  vl_size new_content = vl_content_size(s->frame_size, orientation);
  if (is_windowed(s)) {
    resize_for_content(s, s->content_size, new_content);
  } else if (s->flex_display) {
    request_resize_display(s, window_size(s), s->orientation);
  } else if (!s->resize_pending) {
    s->resize_pending = true;
    s->resize_pending_content = s->content_size;
  }
  s->orientation = orientation;
  s->content_size = new_content;
  LOGI("Display orientation set to %s", orientation_name(orientation));
  vl_screen_render(s, true);
}

void vl_screen_set_paused(vl_screen* s, bool paused) {
  if (!paused && !s->paused) {
    return;
  }
  if (paused && !s->paused) {
    LOGI("Display screen paused");
  } else if (paused) {
    promote_resume_frame(s);
    LOGI("Display screen re-paused");
  } else {
    promote_resume_frame(s);
    LOGI("Display screen unpaused");
  }
  s->paused = paused;
}

void vl_screen_toggle_fullscreen(vl_screen* s) {
  bool fullscreen = !(vl_sdl_get_window_flags(s->window) & VL_SDL_WINDOW_FULLSCREEN);
  if (!vl_sdl_set_window_fullscreen(s->window, fullscreen)) {
    LOGW("Could not switch fullscreen mode: %s", vl_sdl_get_error());
    return;
  }
  LOGD("Requested %s mode", fullscreen ? "fullscreen" : "windowed");
}

}  // namespace kxmirror

namespace kxmirror {

void vl_screen_resize_to_fit(vl_screen* s) {
  if (!is_windowed(s) || s->render_fit == VL_RENDER_FIT_STRETCHED) {
    return;
  }
  vl_size window = window_size(s);
  vl_size content = s->content_size;
  std::int32_t x, y;
  vl_sdl_get_window_position(s->window, &x, &y);
  if (s->render_fit == VL_RENDER_FIT_UNSCALED) {
    lock_aspect_ratio(s, content);
    vl_sdl_set_window_size(s->window, content.width, content.height);
    // Keep the content where it was on the screen.
    std::int32_t dx = content.width < window.width ? (window.width - content.width) / 2 : 0;
    std::int32_t dy = content.height < window.height ? (window.height - content.height) / 2 : 0;
    if (dx || dy) {
      vl_sdl_set_window_position(s->window, x + dx, y + dy);
    }
    LOGD("Resized to content size: %ux%u", static_cast<unsigned>(content.width), static_cast<unsigned>(content.height));
    return;
  }
  vl_size optimal = vl_geometry_optimal_size(window, content, std::nullopt);
  x += (static_cast<std::int32_t>(window.width) - optimal.width) / 2;
  y += (static_cast<std::int32_t>(window.height) - optimal.height) / 2;
  lock_aspect_ratio(s, content);
  vl_sdl_set_window_size(s->window, optimal.width, optimal.height);
  vl_sdl_set_window_position(s->window, x, y);
  LOGD("Resized to optimal size: %ux%u", static_cast<unsigned>(optimal.width), static_cast<unsigned>(optimal.height));
}

void vl_screen_resize_to_pixel_perfect(vl_screen* s) {
  if (!is_windowed(s)) {
    return;
  }
  vl_size content = s->content_size;
  lock_aspect_ratio(s, content);
  vl_sdl_set_window_size(s->window, content.width, content.height);
  LOGD("Resized to pixel-perfect: %ux%u", static_cast<unsigned>(content.width), static_cast<unsigned>(content.height));
}

}  // namespace kxmirror
