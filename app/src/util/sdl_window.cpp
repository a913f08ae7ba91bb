#include "util/sdl_window.h"

#include <SDL2/SDL.h>

#include "util/log.h"
#include "util/sdl_window_x11.h"

namespace kxmirror {

namespace {

// Without window-manager hints: the ratio a resize is clamped back to, for the one window.
struct aspect_clamp {
  SDL_Window* window = nullptr;
  float ratio = 0;
};
aspect_clamp g_clamp;

int clamp_aspect(void*, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_RESIZED && g_clamp.window &&
      SDL_GetWindowFromID(event->window.windowID) == g_clamp.window &&
      !(SDL_GetWindowFlags(g_clamp.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED))) {
    int w = event->window.data1;
    int h = static_cast<int>(static_cast<float>(w) / g_clamp.ratio + 0.5f);
    if (h != event->window.data2) {
      SDL_SetWindowSize(g_clamp.window, w, h);
    }
  }
  return 1;
}

}  // namespace

namespace {

Uint32 to_sdl2_window_flags(std::uint64_t flags) {
  Uint32 f = 0;
  if (flags & VL_SDL_WINDOW_FULLSCREEN) {
    f |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  if (flags & VL_SDL_WINDOW_HIDDEN) {
    f |= SDL_WINDOW_HIDDEN;
  }
  if (flags & VL_SDL_WINDOW_BORDERLESS) {
    f |= SDL_WINDOW_BORDERLESS;
  }
  if (flags & VL_SDL_WINDOW_RESIZABLE) {
    f |= SDL_WINDOW_RESIZABLE;
  }
  if (flags & VL_SDL_WINDOW_ALWAYS_ON_TOP) {
    f |= SDL_WINDOW_ALWAYS_ON_TOP;
  }
  if (flags & VL_SDL_WINDOW_HIGH_PIXEL_DENSITY) {
    f |= SDL_WINDOW_ALLOW_HIGHDPI;
  }
  return f;
}

}  // namespace

bool vl_sdl_init_video() { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

void vl_sdl_quit_video() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

SDL_Window* vl_sdl_create_window(const vl_sdl_window_props& p) {
  return SDL_CreateWindow(p.title, p.x, p.y, p.width, p.height, to_sdl2_window_flags(p.flags));
}

void vl_sdl_destroy_window(SDL_Window* window) {
  if (g_clamp.window == window) {
    SDL_DelEventWatch(clamp_aspect, nullptr);
    g_clamp = {};
  }
  SDL_DestroyWindow(window);
}

std::uint64_t vl_sdl_get_window_flags(SDL_Window* window) {
  Uint32 f = SDL_GetWindowFlags(window);
  std::uint64_t flags = 0;
  if (f & SDL_WINDOW_FULLSCREEN) {
    flags |= VL_SDL_WINDOW_FULLSCREEN;
  }
  if (f & SDL_WINDOW_HIDDEN) {
    flags |= VL_SDL_WINDOW_HIDDEN;
  }
  if (f & SDL_WINDOW_BORDERLESS) {
    flags |= VL_SDL_WINDOW_BORDERLESS;
  }
  if (f & SDL_WINDOW_RESIZABLE) {
    flags |= VL_SDL_WINDOW_RESIZABLE;
  }
  if (f & SDL_WINDOW_MINIMIZED) {
    flags |= VL_SDL_WINDOW_MINIMIZED;
  }
  if (f & SDL_WINDOW_MAXIMIZED) {
    flags |= VL_SDL_WINDOW_MAXIMIZED;
  }
  if (f & SDL_WINDOW_ALWAYS_ON_TOP) {
    flags |= VL_SDL_WINDOW_ALWAYS_ON_TOP;
  }
  return flags;
}

void vl_sdl_get_window_size(SDL_Window* window, std::uint16_t* width, std::uint16_t* height) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  *width = static_cast<std::uint16_t>(w);
  *height = static_cast<std::uint16_t>(h);
}

void vl_sdl_set_window_size(SDL_Window* window, std::uint16_t width, std::uint16_t height) {
  SDL_SetWindowSize(window, width, height);
}

void vl_sdl_get_window_position(SDL_Window* window, std::int32_t* x, std::int32_t* y) {
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window, &wx, &wy);
  *x = wx;
  *y = wy;
}

void vl_sdl_set_window_position(SDL_Window* window, std::int32_t x, std::int32_t y) {
  SDL_SetWindowPosition(window, x, y);
}

void vl_sdl_show_window(SDL_Window* window) { SDL_ShowWindow(window); }

void vl_sdl_hide_window(SDL_Window* window) { SDL_HideWindow(window); }

bool vl_sdl_set_window_fullscreen(SDL_Window* window, bool fullscreen) {
  return SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool vl_sdl_set_window_icon(SDL_Window* window, SDL_Surface* icon) {
  SDL_SetWindowIcon(window, icon);
  return true;
}

bool vl_sdl_set_window_aspect_ratio(SDL_Window* window, float min_aspect, float max_aspect) {
  if (!(min_aspect > 0) || !(max_aspect >= min_aspect)) {
    SDL_SetError("Invalid aspect ratio");
    return false;
  }
  if (vl_sdl_x11_set_aspect_hints(window, min_aspect, max_aspect)) {
    return true;
  }
  if (!g_clamp.window) {
    SDL_AddEventWatch(clamp_aspect, nullptr);
  }
  g_clamp = {window, (min_aspect + max_aspect) / 2};
  return true;
}

bool vl_sdl_get_display_usable_bounds(std::uint16_t* width, std::uint16_t* height) {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r)) {
    return false;
  }
  *width = static_cast<std::uint16_t>(r.w);
  *height = static_cast<std::uint16_t>(r.h);
  return true;
}

float vl_sdl_get_window_pixel_density(SDL_Window* window, SDL_Renderer* renderer) {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (!renderer || SDL_GetRendererOutputSize(renderer, &pw, &ph) || w <= 0) {
    SDL_SetError("No window size in pixels");
    return 0;
  }
  return static_cast<float>(pw) / static_cast<float>(w);
}

SDL_Renderer* vl_sdl_create_renderer(SDL_Window* window) { return SDL_CreateRenderer(window, -1, 0); }

void vl_sdl_destroy_renderer(SDL_Renderer* renderer) { SDL_DestroyRenderer(renderer); }

const char* vl_sdl_get_renderer_name(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info)) {
    return nullptr;
  }
  return info.name;
}

void vl_sdl_render_clear(SDL_Renderer* renderer, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (SDL_SetRenderDrawColor(renderer, r, g, b, 0) || SDL_RenderClear(renderer)) {
    LOGW("Could not clear rendering: %s", SDL_GetError());
  }
}

void vl_sdl_render_present(SDL_Renderer* renderer) { SDL_RenderPresent(renderer); }

vl_sdl_yuv_mode vl_sdl_yuv_mode_for(vl_sdl_colorspace colorspace) {
  switch (colorspace) {
    case VL_SDL_COLORSPACE_BT709_LIMITED:
    case VL_SDL_COLORSPACE_BT2020_LIMITED:
      return VL_SDL_YUV_MODE_BT709;
    case VL_SDL_COLORSPACE_BT601_LIMITED:
      return VL_SDL_YUV_MODE_BT601;
    default:
      return VL_SDL_YUV_MODE_JPEG;
  }
}

SDL_Texture* vl_sdl_create_yuv_texture(SDL_Renderer* renderer, int width, int height, vl_sdl_colorspace colorspace) {
  switch (vl_sdl_yuv_mode_for(colorspace)) {
    case VL_SDL_YUV_MODE_BT709:
      SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_BT709);
      break;
    case VL_SDL_YUV_MODE_BT601:
      SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_BT601);
      break;
    case VL_SDL_YUV_MODE_JPEG:
      SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_JPEG);
      break;
  }
  return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_YV12, SDL_TEXTUREACCESS_STREAMING, width, height);
}

SDL_Texture* vl_sdl_create_texture_from_surface(SDL_Renderer* renderer, SDL_Surface* surface) {
  return SDL_CreateTextureFromSurface(renderer, surface);
}

void vl_sdl_destroy_texture(SDL_Texture* texture) { SDL_DestroyTexture(texture); }

bool vl_sdl_update_yuv_texture(SDL_Texture* texture, const std::uint8_t* y, int y_pitch, const std::uint8_t* u,
                               int u_pitch, const std::uint8_t* v, int v_pitch) {
  return SDL_UpdateYUVTexture(texture, nullptr, y, y_pitch, u, u_pitch, v, v_pitch) == 0;
}

bool vl_sdl_render_texture(SDL_Renderer* renderer, SDL_Texture* texture, float x, float y, float w, float h,
                           double angle, bool flip) {
  SDL_FRect dst{x, y, w, h};
  if (angle == 0 && !flip) {
    return SDL_RenderCopyF(renderer, texture, nullptr, &dst) == 0;
  }
  return SDL_RenderCopyExF(renderer, texture, nullptr, &dst, angle, nullptr,
                           flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE) == 0;
}

std::uint32_t vl_sdl_gl_bind_texture(SDL_Texture* texture) {
  if (SDL_GL_BindTexture(texture, nullptr, nullptr)) {
    return 0;
  }
  using get_integer_fn = void (*)(unsigned, int*);
  auto get_integer = reinterpret_cast<get_integer_fn>(SDL_GL_GetProcAddress("glGetIntegerv"));
  constexpr unsigned GL_TEXTURE_BINDING_2D = 0x8069;
  int name = 0;
  if (get_integer) {
    get_integer(GL_TEXTURE_BINDING_2D, &name);
  }
  if (!name) {
    SDL_SetError("No OpenGL texture bound");
  }
  return static_cast<std::uint32_t>(name);
}

void vl_sdl_gl_unbind_texture(SDL_Texture* texture) { SDL_GL_UnbindTexture(texture); }

void* vl_sdl_gl_get_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

bool vl_sdl_set_hint(const char* name, const char* value) { return SDL_SetHint(name, value) == SDL_TRUE; }

void vl_sdl_set_hints(const char* render_driver, bool disable_screensaver) {
  struct hint {
    const char* name;
    const char* value;
    const char* warning;
  };
  if (render_driver && !vl_sdl_set_hint("SDL_RENDER_DRIVER", render_driver)) {
    LOGW("Could not set render driver");
  }
  static const hint hints[] = {
      {"SDL_APP_NAME", "vistrel", "Could not set app name"},
      {"SDL_MOUSE_FOCUS_CLICKTHROUGH", "1", "Could not enable mouse focus clickthrough"},
      {"SDL_TOUCH_MOUSE_EVENTS", "0", "Could not disable synthetic mouse events"},
      {"SDL_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR", "0", "Could not disable X11 compositor bypass"},
      {"SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "0", "Could not disable minimize on focus loss"},
      {"SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", "Could not allow joystick background events"},
  };
  for (const hint& h : hints) {
    if (!vl_sdl_set_hint(h.name, h.value)) {
      LOGW("%s", h.warning);
    }
  }
  if (!disable_screensaver && !vl_sdl_set_hint("SDL_VIDEO_ALLOW_SCREENSAVER", "1")) {
    LOGW("Could not enable screensaver");
  }
}

namespace {

struct window_watch {
  void (*fn)(void*, std::uint32_t, int, int);
  void* userdata;
};

int run_window_watch(void* data, SDL_Event* event) {
  auto* watch = static_cast<window_watch*>(data);
  if (event->type == SDL_WINDOWEVENT) {
    if (event->window.event == SDL_WINDOWEVENT_RESIZED) {
      watch->fn(watch->userdata, VL_SDL_EVENT_WINDOW_RESIZED, event->window.data1, event->window.data2);
    } else if (event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
      watch->fn(watch->userdata, VL_SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED, event->window.data1, event->window.data2);
    }
  }
  return 1;
}

// One watch is enough for the one screen.
window_watch g_watch;

}  // namespace

bool vl_sdl_add_window_watch(void (*fn)(void*, std::uint32_t, int, int), void* userdata) {
  g_watch = {fn, userdata};
  SDL_AddEventWatch(run_window_watch, &g_watch);
  return true;
}

void vl_sdl_remove_window_watch(void (*)(void*, std::uint32_t, int, int), void*) {
  SDL_DelEventWatch(run_window_watch, &g_watch);
  g_watch = {};
}

bool vl_sdl_take_event(std::uint32_t type, SDL_Event* event) {
  return SDL_PeepEvents(event, 1, SDL_GETEVENT, type, type) == 1;
}

}  // namespace kxmirror
