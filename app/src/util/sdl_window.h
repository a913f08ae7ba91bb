#pragma once
// The window, renderer and texture calls of the client, in the SDL3 shape the screen is
// written against, provided on SDL2. Part of the one adapter to the window library (util/sdl*).
//
// What SDL2 lacks, and how it is stood in for:
// - windows are created from a property record with SDL_CreateWindow and SDL2's flags; the
//   pixel density is the renderer's output size over the window size;
// - SDL2 has no PIXEL_SIZE_CHANGED, ENTER_FULLSCREEN or LEAVE_FULLSCREEN window events: the
//   first comes from SIZE_CHANGED, the other two from a change of the window's fullscreen flag
//   noticed on any window event; and SDL2 sends no RESTORED when the program itself restores a
//   maximized or minimized window, so one is posted when those flags are seen to clear;
// - the window aspect-ratio lock (SDL_SetWindowAspectRatio) does not exist: on X11 the window
//   manager's aspect hints carry it; elsewhere a resize of a locked window is clamped back to the
//   ratio afterwards (the user sees the window snap back);
// - texture colour spaces: SDL2 has one YUV conversion mode for the whole library, set just
//   before a texture is made. BT.709 and BT.601 limited map to their own modes, full range
//   (BT.2020 full too) to JPEG, BT.2020 limited to BT.709 (a loss) and anything else to JPEG;
// - the OpenGL name of a texture is reached by binding it (SDL_GL_BindTexture); for the planar
//   YV12 texture only the Y plane gets mipmaps (a loss: chroma is filtered bilinearly);
// - calls that return void in SDL2 (show, hide, set size and position) cannot fail, so the
//   "Please report the error" exits of the size and position getters cannot happen.

#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;

namespace kxmirror {

// Window flags (SDL3 names).
inline constexpr std::uint64_t VL_SDL_WINDOW_FULLSCREEN = 1u << 0;
inline constexpr std::uint64_t VL_SDL_WINDOW_HIDDEN = 1u << 1;
inline constexpr std::uint64_t VL_SDL_WINDOW_BORDERLESS = 1u << 2;
inline constexpr std::uint64_t VL_SDL_WINDOW_RESIZABLE = 1u << 3;
inline constexpr std::uint64_t VL_SDL_WINDOW_MINIMIZED = 1u << 4;
inline constexpr std::uint64_t VL_SDL_WINDOW_MAXIMIZED = 1u << 5;
inline constexpr std::uint64_t VL_SDL_WINDOW_ALWAYS_ON_TOP = 1u << 6;
inline constexpr std::uint64_t VL_SDL_WINDOW_HIGH_PIXEL_DENSITY = 1u << 7;

inline constexpr int VL_SDL_WINDOWPOS_UNDEFINED = 0x1FFF0000;
inline constexpr int VL_SDL_WINDOWPOS_CENTERED = 0x2FFF0000;

// Window event types (SDL3 numbering; SDL2's window events are translated into them).
inline constexpr std::uint32_t VL_SDL_EVENT_WINDOW_EXPOSED = 0x204;
inline constexpr std::uint32_t VL_SDL_EVENT_WINDOW_RESIZED = 0x206;
inline constexpr std::uint32_t VL_SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED = 0x207;
inline constexpr std::uint32_t VL_SDL_EVENT_WINDOW_MINIMIZED = 0x209;
inline constexpr std::uint32_t VL_SDL_EVENT_WINDOW_MAXIMIZED = 0x20A;
inline constexpr std::uint32_t VL_SDL_EVENT_WINDOW_RESTORED = 0x20B;
inline constexpr std::uint32_t VL_SDL_EVENT_WINDOW_FOCUS_LOST = 0x20F;
inline constexpr std::uint32_t VL_SDL_EVENT_WINDOW_ENTER_FULLSCREEN = 0x217;
inline constexpr std::uint32_t VL_SDL_EVENT_WINDOW_LEAVE_FULLSCREEN = 0x218;

struct vl_sdl_window_props {
  const char* title = "";
  int x = VL_SDL_WINDOWPOS_UNDEFINED;
  int y = VL_SDL_WINDOWPOS_UNDEFINED;
  int width = 0;
  int height = 0;
  std::uint64_t flags = 0;
};

bool vl_sdl_init_video();
void vl_sdl_quit_video();

// None on failure (vl_sdl_get_error() tells why).
SDL_Window* vl_sdl_create_window(const vl_sdl_window_props& props);
void vl_sdl_destroy_window(SDL_Window* window);
std::uint64_t vl_sdl_get_window_flags(SDL_Window* window);
void vl_sdl_get_window_size(SDL_Window* window, std::uint16_t* width, std::uint16_t* height);
void vl_sdl_set_window_size(SDL_Window* window, std::uint16_t width, std::uint16_t height);
void vl_sdl_get_window_position(SDL_Window* window, std::int32_t* x, std::int32_t* y);
void vl_sdl_set_window_position(SDL_Window* window, std::int32_t x, std::int32_t y);
void vl_sdl_show_window(SDL_Window* window);
void vl_sdl_hide_window(SDL_Window* window);
bool vl_sdl_set_window_fullscreen(SDL_Window* window, bool fullscreen);
bool vl_sdl_set_window_icon(SDL_Window* window, SDL_Surface* icon);
// The primary display's usable area; false on failure (vl_sdl_get_error() tells why).
bool vl_sdl_get_display_usable_bounds(std::uint16_t* width, std::uint16_t* height);
// Locks the window's aspect ratio (width / height) between min and max.
bool vl_sdl_set_window_aspect_ratio(SDL_Window* window, float min_aspect, float max_aspect);
// Size in pixels over size in window coordinates; 0 when unknown.
float vl_sdl_get_window_pixel_density(SDL_Window* window, SDL_Renderer* renderer);

// The renderer with the default driver, or none.
SDL_Renderer* vl_sdl_create_renderer(SDL_Window* window);
void vl_sdl_destroy_renderer(SDL_Renderer* renderer);
// The driver's name ("opengl", "opengles2", "software", ...), or none.
const char* vl_sdl_get_renderer_name(SDL_Renderer* renderer);
// Clears with the colour (alpha 0); warns "Could not clear rendering: %s" on failure.
void vl_sdl_render_clear(SDL_Renderer* renderer, std::uint8_t r, std::uint8_t g, std::uint8_t b);
void vl_sdl_render_present(SDL_Renderer* renderer);

// Colour spaces a video texture asks for (SDL3 values).
enum vl_sdl_colorspace : std::uint32_t {
  VL_SDL_COLORSPACE_JPEG = 0x220004c6,
  VL_SDL_COLORSPACE_BT601_LIMITED = 0x211018c6,
  VL_SDL_COLORSPACE_BT601_FULL = 0x221018c6,
  VL_SDL_COLORSPACE_BT709_LIMITED = 0x21100421,
  VL_SDL_COLORSPACE_BT709_FULL = 0x22100421,
  VL_SDL_COLORSPACE_BT2020_LIMITED = 0x21102609,
  VL_SDL_COLORSPACE_BT2020_FULL = 0x22102609,
};

// SDL2's YUV conversion modes, which stand in for the colour spaces.
enum vl_sdl_yuv_mode { VL_SDL_YUV_MODE_JPEG, VL_SDL_YUV_MODE_BT601, VL_SDL_YUV_MODE_BT709 };

// The mode applied for a requested colour space.
vl_sdl_yuv_mode vl_sdl_yuv_mode_for(vl_sdl_colorspace colorspace);

// A streaming YV12 texture of the size in the colour space's mode; none on failure.
SDL_Texture* vl_sdl_create_yuv_texture(SDL_Renderer* renderer, int width, int height, vl_sdl_colorspace colorspace);
SDL_Texture* vl_sdl_create_texture_from_surface(SDL_Renderer* renderer, SDL_Surface* surface);
void vl_sdl_destroy_texture(SDL_Texture* texture);
bool vl_sdl_update_yuv_texture(SDL_Texture* texture, const std::uint8_t* y, int y_pitch, const std::uint8_t* u,
                               int u_pitch, const std::uint8_t* v, int v_pitch);
// Draws the texture into the rectangle, turned clockwise by angle degrees about its centre and
// flipped horizontally when asked.
bool vl_sdl_render_texture(SDL_Renderer* renderer, SDL_Texture* texture, float x, float y, float w, float h,
                           double angle, bool flip);

// Binds the texture's OpenGL texture to the current context (the Y plane for YV12) and
// returns its name, 0 on failure; unbind after use.
std::uint32_t vl_sdl_gl_bind_texture(SDL_Texture* texture);
void vl_sdl_gl_unbind_texture(SDL_Texture* texture);
// Resolves an OpenGL function of the current context.
void* vl_sdl_gl_get_proc_address(const char* name);

// Sets a hint; false when it was refused.
bool vl_sdl_set_hint(const char* name, const char* value);
// The hints of a session: the render driver (when given), the application name, click-through
// focus, no synthetic mouse events from touch, no X11 compositor bypass, no minimise on focus
// loss, joystick events in the background and, unless it is to be disabled, the screensaver.
void vl_sdl_set_hints(const char* render_driver, bool disable_screensaver);

// Calls fn for window resize events as they are delivered, also while the main thread is
// blocked in a window move or resize (only RESIZED and PIXEL_SIZE_CHANGED are passed on).
bool vl_sdl_add_window_watch(void (*fn)(void* userdata, std::uint32_t type, int w, int h), void* userdata);
void vl_sdl_remove_window_watch(void (*fn)(void* userdata, std::uint32_t type, int w, int h), void* userdata);

// Takes one pending event of the type off the queue; false when there is none.
bool vl_sdl_take_event(std::uint32_t type, SDL_Event* event);

}  // namespace kxmirror
