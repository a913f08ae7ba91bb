#pragma once
// The one adapter to the window library. The client is written against the SDL3 shape of
// its calls (priorities from verbose 2 to critical 7, boolean results, run-on-main-thread,
// surface properties); this file provides that shape on top of SDL2, and no other file of
// the client includes SDL's headers.

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>

struct SDL_Thread;
struct SDL_mutex;
struct SDL_cond;
struct SDL_Surface;
union SDL_Event;

namespace kxmirror {

// ---- logging -----------------------------------------------------------------------------

// Priorities as the client numbers them (SDL2 numbers them one lower).
enum vl_sdl_log_priority {
  VL_SDL_LOG_PRIORITY_VERBOSE = 2,
  VL_SDL_LOG_PRIORITY_DEBUG = 3,
  VL_SDL_LOG_PRIORITY_INFO = 4,
  VL_SDL_LOG_PRIORITY_WARN = 5,
  VL_SDL_LOG_PRIORITY_ERROR = 6,
  VL_SDL_LOG_PRIORITY_CRITICAL = 7,
};

using vl_sdl_log_output_fn = void (*)(void* userdata, int category, vl_sdl_log_priority priority, const char* message);

void vl_sdl_log_set_priority(int category, vl_sdl_log_priority priority);
vl_sdl_log_priority vl_sdl_log_get_priority(int category);
void vl_sdl_log_message_v(int category, vl_sdl_log_priority priority, const char* fmt, va_list ap)
    __attribute__((format(gnu_printf, 3, 0)));
// Installs the output function; nullptr puts the library's own output back.
void vl_sdl_log_set_output_function(vl_sdl_log_output_fn fn, void* userdata);

// The library's last error text.
const char* vl_sdl_get_error();

// ---- threads -----------------------------------------------------------------------------

SDL_Thread* vl_sdl_create_thread(int (*fn)(void*), const char* name, void* userdata);
int vl_sdl_wait_thread(SDL_Thread* thread);
// priority: low 0, normal 1, high 2, time-critical 3.
bool vl_sdl_set_current_thread_priority(int priority);

SDL_mutex* vl_sdl_create_mutex();
void vl_sdl_destroy_mutex(SDL_mutex* mutex);
void vl_sdl_lock_mutex(SDL_mutex* mutex);
void vl_sdl_unlock_mutex(SDL_mutex* mutex);

SDL_cond* vl_sdl_create_condition();
void vl_sdl_destroy_condition(SDL_cond* cond);
void vl_sdl_wait_condition(SDL_cond* cond, SDL_mutex* mutex);
// True when signalled, false on time-out.
bool vl_sdl_wait_condition_timeout(SDL_cond* cond, SDL_mutex* mutex, std::int32_t timeout_ms);
void vl_sdl_signal_condition(SDL_cond* cond);
void vl_sdl_broadcast_condition(SDL_cond* cond);

std::uint64_t vl_sdl_get_performance_counter();
std::uint64_t vl_sdl_get_performance_frequency();

// ---- events ------------------------------------------------------------------------------

inline constexpr std::uint32_t VL_SDL_EVENT_QUIT = 0x100;
inline constexpr std::uint32_t VL_SDL_EVENT_USER = 0x8000;

// Initialises the event subsystem. With it, SIGINT and SIGTERM become a quit event (the
// library's own handlers, which are safe in signal context).
bool vl_sdl_init_events();
void vl_sdl_quit_events();

// Pushes an event of the type with all fields zero but the user data1. False on failure
// (vl_sdl_get_error() tells why).
bool vl_sdl_push_event(std::uint32_t type, void* data1);

// Marks the calling thread as the main thread, whose event waits run queued functions.
void vl_sdl_set_main_thread();
bool vl_sdl_is_main_thread();

// Queues fn(userdata) for the main thread (runs it at once when called on the main
// thread). With wait, blocks until it ran.
bool vl_sdl_run_on_main_thread(void (*fn)(void*), void* userdata, bool wait);

// Pumps the event queue once and runs the functions queued for the main thread.
void vl_sdl_pump_events();
// Waits for the next event, running queued main-thread functions meanwhile. False on error.
bool vl_sdl_wait_event(SDL_Event* event);
// Room for one event, for callers that do not include the library's headers (sdl.cpp checks
// that it is large enough).
struct vl_sdl_event_buffer {
  alignas(8) unsigned char bytes[64];
  SDL_Event* get() { return reinterpret_cast<SDL_Event*>(bytes); }
};

// The same with a limit: false also when no event came within timeout_ms.
bool vl_sdl_wait_event_timeout(SDL_Event* event, int timeout_ms);
// The type and user data1 of an event.
std::uint32_t vl_sdl_event_type(const SDL_Event* event);
void* vl_sdl_event_user_data1(const SDL_Event* event);

// ---- clipboard ---------------------------------------------------------------------------
// Needs the video subsystem. Under X11 this is the X selection; under the dummy driver SDL2
// keeps an in-process copy.

// The clipboard's text (empty when it holds none), or nullopt when it cannot be read.
std::optional<std::string> vl_sdl_get_clipboard_text();
// False on failure (vl_sdl_get_error() tells why).
bool vl_sdl_set_clipboard_text(const char* text);

// ---- surfaces ----------------------------------------------------------------------------

enum vl_sdl_pixel_format {
  VL_SDL_PIXELFORMAT_UNKNOWN = 0,
  VL_SDL_PIXELFORMAT_RGB24,
  VL_SDL_PIXELFORMAT_BGR24,
  VL_SDL_PIXELFORMAT_ARGB32,
  VL_SDL_PIXELFORMAT_RGBA32,
  VL_SDL_PIXELFORMAT_ABGR32,
  VL_SDL_PIXELFORMAT_BGRA32,
  VL_SDL_PIXELFORMAT_RGB565,
  VL_SDL_PIXELFORMAT_RGB555,
  VL_SDL_PIXELFORMAT_BGR565,
  VL_SDL_PIXELFORMAT_BGR555,
  VL_SDL_PIXELFORMAT_XRGB4444,
  VL_SDL_PIXELFORMAT_XBGR4444,
  VL_SDL_PIXELFORMAT_INDEX8,
};

// A surface over pixels owned by the caller (nothing is copied).
SDL_Surface* vl_sdl_create_surface_from(int width, int height, vl_sdl_pixel_format format, void* pixels, int pitch);
void vl_sdl_destroy_surface(SDL_Surface* surface);
// Creates the surface's palette and fills it from 256 entries of {r, g, b, a}.
bool vl_sdl_set_surface_palette(SDL_Surface* surface, const std::uint8_t (*rgba)[4], int count);
// A named pointer property of the surface (SDL2 has room for one: "vl_frame").
bool vl_sdl_set_surface_pointer(SDL_Surface* surface, const char* name, void* value);
void* vl_sdl_get_surface_pointer(SDL_Surface* surface, const char* name);
int vl_sdl_surface_width(const SDL_Surface* surface);
int vl_sdl_surface_height(const SDL_Surface* surface);
vl_sdl_pixel_format vl_sdl_surface_format(const SDL_Surface* surface);
// The {r, g, b, a} of a palette entry of an indexed surface; false without a palette.
bool vl_sdl_surface_palette_color(const SDL_Surface* surface, int index, std::uint8_t rgba[4]);

// ---- versions ----------------------------------------------------------------------------

struct vl_sdl_version {
  unsigned major, minor, patch;
};
vl_sdl_version vl_sdl_compiled_version();
vl_sdl_version vl_sdl_linked_version();

}  // namespace kxmirror
