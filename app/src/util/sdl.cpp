#include "util/sdl.h"

#include "util/sdl_window.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kxmirror {

static_assert(sizeof(SDL_Event) <= sizeof(vl_sdl_event_buffer::bytes));

// ---- logging -----------------------------------------------------------------------------

namespace {

// SDL2 numbers its priorities from verbose 1; the client from verbose 2.
SDL_LogPriority to_sdl2(vl_sdl_log_priority priority) {
  return static_cast<SDL_LogPriority>(static_cast<int>(priority) - 1);
}

vl_sdl_log_priority from_sdl2(SDL_LogPriority priority) {
  return static_cast<vl_sdl_log_priority>(static_cast<int>(priority) + 1);
}

struct log_output {
  vl_sdl_log_output_fn fn = nullptr;
  void* userdata = nullptr;
  // The library's own output, put back when the client's is removed.
  bool saved = false;
  SDL_LogOutputFunction library_fn = nullptr;
  void* library_userdata = nullptr;
};
log_output g_log_output;

void log_output_trampoline(void* /*userdata*/, int category, SDL_LogPriority priority, const char* message) {
  g_log_output.fn(g_log_output.userdata, category, from_sdl2(priority), message);
}

}  // namespace

void vl_sdl_log_set_priority(int category, vl_sdl_log_priority priority) {
  SDL_LogSetPriority(category, to_sdl2(priority));
}

vl_sdl_log_priority vl_sdl_log_get_priority(int category) { return from_sdl2(SDL_LogGetPriority(category)); }

void vl_sdl_log_message_v(int category, vl_sdl_log_priority priority, const char* fmt, va_list ap) {
  SDL_LogMessageV(category, to_sdl2(priority), fmt, ap);
}

void vl_sdl_log_set_output_function(vl_sdl_log_output_fn fn, void* userdata) {
  // Installed once at start-up, before other threads exist.
  if (!g_log_output.saved) {
    SDL_LogGetOutputFunction(&g_log_output.library_fn, &g_log_output.library_userdata);
    g_log_output.saved = true;
  }
  g_log_output.fn = fn;
  g_log_output.userdata = userdata;
  if (fn) {
    SDL_LogSetOutputFunction(log_output_trampoline, nullptr);
  } else {
    SDL_LogSetOutputFunction(g_log_output.library_fn, g_log_output.library_userdata);
  }
}

const char* vl_sdl_get_error() { return SDL_GetError(); }

// ---- threads -----------------------------------------------------------------------------

SDL_Thread* vl_sdl_create_thread(int (*fn)(void*), const char* name, void* userdata) {
  return SDL_CreateThread(fn, name, userdata);
}

int vl_sdl_wait_thread(SDL_Thread* thread) {
  int status = 0;
  SDL_WaitThread(thread, &status);
  return status;
}

bool vl_sdl_set_current_thread_priority(int priority) {
  SDL_ThreadPriority p;
  switch (priority) {
    case 3:
      p = SDL_THREAD_PRIORITY_TIME_CRITICAL;
      break;
    case 2:
      p = SDL_THREAD_PRIORITY_HIGH;
      break;
    case 1:
      p = SDL_THREAD_PRIORITY_NORMAL;
      break;
    default:
      p = SDL_THREAD_PRIORITY_LOW;
      break;
  }
  return SDL_SetThreadPriority(p) == 0;
}

SDL_mutex* vl_sdl_create_mutex() { return SDL_CreateMutex(); }
void vl_sdl_destroy_mutex(SDL_mutex* mutex) { SDL_DestroyMutex(mutex); }
void vl_sdl_lock_mutex(SDL_mutex* mutex) { SDL_LockMutex(mutex); }
void vl_sdl_unlock_mutex(SDL_mutex* mutex) { SDL_UnlockMutex(mutex); }

SDL_cond* vl_sdl_create_condition() { return SDL_CreateCond(); }
void vl_sdl_destroy_condition(SDL_cond* cond) { SDL_DestroyCond(cond); }
void vl_sdl_wait_condition(SDL_cond* cond, SDL_mutex* mutex) { SDL_CondWait(cond, mutex); }

bool vl_sdl_wait_condition_timeout(SDL_cond* cond, SDL_mutex* mutex, std::int32_t timeout_ms) {
  return SDL_CondWaitTimeout(cond, mutex, static_cast<Uint32>(timeout_ms)) == 0;
}

void vl_sdl_signal_condition(SDL_cond* cond) { SDL_CondSignal(cond); }
void vl_sdl_broadcast_condition(SDL_cond* cond) { SDL_CondBroadcast(cond); }

std::uint64_t vl_sdl_get_performance_counter() { return SDL_GetPerformanceCounter(); }
std::uint64_t vl_sdl_get_performance_frequency() { return SDL_GetPerformanceFrequency(); }

// ---- events ------------------------------------------------------------------------------

namespace {

// Wakes the main thread's event wait when a function is queued for it. Kept above the
// client's own event numbers.
constexpr Uint32 RUN_ON_MAIN_THREAD_EVENT = SDL_USEREVENT + 0xff;
// SDL2 has no fullscreen events: a change of the window's fullscreen flag is posted as this
// event, code 1 for entering and 0 for leaving.
constexpr Uint32 FULLSCREEN_CHANGED_EVENT = SDL_USEREVENT + 0xfe;
// SDL2 sends no RESTORED when the program itself restores a maximized or minimized window (the
// flags change before the window manager's answer); the emulation posts this one instead.
constexpr Uint32 RESTORED_EVENT = SDL_USEREVENT + 0xfd;
constexpr Uint32 RESIZE_STATES = SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED;

// The last window flags seen, per window id (the client has one window).
Uint32 g_seen_window = 0;
Uint32 g_seen_flags = 0;

void push_synthetic(Uint32 type, Sint32 code) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.user.code = code;
  SDL_PushEvent(&e);
}

// Turns changes of the fullscreen, maximized and minimized flags into the events SDL3 sends.
void notice_window_state(const SDL_Event* event) {
  if (event->type != SDL_WINDOWEVENT) {
    return;
  }
  SDL_Window* window = SDL_GetWindowFromID(event->window.windowID);
  if (!window) {
    return;
  }
  Uint32 flags = SDL_GetWindowFlags(window);
  if (g_seen_window != event->window.windowID) {
    g_seen_window = event->window.windowID;
    g_seen_flags = flags & ~SDL_WINDOW_FULLSCREEN;  // a new window starts windowed
  }
  Uint32 changed = flags ^ g_seen_flags;
  if (changed & SDL_WINDOW_FULLSCREEN) {
    push_synthetic(FULLSCREEN_CHANGED_EVENT, (flags & SDL_WINDOW_FULLSCREEN) ? 1 : 0);
  }
  if ((g_seen_flags & RESIZE_STATES) && !(flags & RESIZE_STATES) && event->window.event != SDL_WINDOWEVENT_RESTORED) {
    push_synthetic(RESTORED_EVENT, 0);
  }
  g_seen_flags = flags;
}

struct main_thread_call {
  void (*fn)(void*);
  void* userdata;
  bool* done;  // set (under the queue lock) once fn ran, when the caller waits
};

struct main_thread_queue {
  std::mutex mutex;
  std::condition_variable ran;
  std::deque<main_thread_call> calls;
  std::atomic<std::thread::id> main_thread{};
};
main_thread_queue g_main;

void run_main_thread_calls() {
  std::unique_lock lock(g_main.mutex);
  while (!g_main.calls.empty()) {
    main_thread_call call = g_main.calls.front();
    g_main.calls.pop_front();
    lock.unlock();
    call.fn(call.userdata);
    lock.lock();
    if (call.done) {
      *call.done = true;
      g_main.ran.notify_all();
    }
  }
}

}  // namespace

bool vl_sdl_init_events() { return SDL_InitSubSystem(SDL_INIT_EVENTS) == 0; }

void vl_sdl_quit_events() { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

bool vl_sdl_push_event(std::uint32_t type, void* data1) {
  SDL_Event event;
  SDL_zero(event);
  event.type = type;
  event.user.data1 = data1;
  // SDL2 answers 0 when a filter dropped the event and -1 on error.
  int ret = SDL_PushEvent(&event);
  if (ret == 0) {
    SDL_SetError("Event filtered out");
  }
  return ret == 1;
}

void vl_sdl_set_main_thread() { g_main.main_thread = std::this_thread::get_id(); }

bool vl_sdl_is_main_thread() { return g_main.main_thread.load() == std::this_thread::get_id(); }

bool vl_sdl_run_on_main_thread(void (*fn)(void*), void* userdata, bool wait) {
  if (vl_sdl_is_main_thread()) {
    fn(userdata);
    return true;
  }
  bool done = false;
  {
    std::lock_guard lock(g_main.mutex);
    g_main.calls.push_back({fn, userdata, wait ? &done : nullptr});
  }
  if (!vl_sdl_push_event(RUN_ON_MAIN_THREAD_EVENT, nullptr)) {
    // The call stays queued and runs at the next pump; it is only the wake-up that failed.
    if (!wait) {
      return true;
    }
  }
  if (wait) {
    std::unique_lock lock(g_main.mutex);
    g_main.ran.wait(lock, [&] { return done; });
  }
  return true;
}

void vl_sdl_pump_events() {
  SDL_PumpEvents();
  run_main_thread_calls();
}

bool vl_sdl_wait_event(SDL_Event* event) {
  for (;;) {
    run_main_thread_calls();
    if (SDL_WaitEvent(event) != 1) {
      return false;
    }
    if (event->type != RUN_ON_MAIN_THREAD_EVENT) {
      notice_window_state(event);
      run_main_thread_calls();
      return true;
    }
  }
}

bool vl_sdl_wait_event_timeout(SDL_Event* event, int timeout_ms) {
  Uint32 deadline = SDL_GetTicks() + static_cast<Uint32>(timeout_ms);
  for (;;) {
    run_main_thread_calls();
    int left = static_cast<int>(deadline - SDL_GetTicks());
    if (left <= 0 || SDL_WaitEventTimeout(event, left) != 1) {
      return false;
    }
    if (event->type != RUN_ON_MAIN_THREAD_EVENT) {
      notice_window_state(event);
      run_main_thread_calls();
      return true;
    }
  }
}

std::uint32_t vl_sdl_event_type(const SDL_Event* event) {
  if (event->type == FULLSCREEN_CHANGED_EVENT) {
    return event->user.code ? VL_SDL_EVENT_WINDOW_ENTER_FULLSCREEN : VL_SDL_EVENT_WINDOW_LEAVE_FULLSCREEN;
  }
  if (event->type == RESTORED_EVENT) {
    return VL_SDL_EVENT_WINDOW_RESTORED;
  }
  if (event->type != SDL_WINDOWEVENT) {
    return event->type;
  }
  switch (event->window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      return VL_SDL_EVENT_WINDOW_EXPOSED;
    case SDL_WINDOWEVENT_RESIZED:
      return VL_SDL_EVENT_WINDOW_RESIZED;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      return VL_SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED;
    case SDL_WINDOWEVENT_MINIMIZED:
      return VL_SDL_EVENT_WINDOW_MINIMIZED;
    case SDL_WINDOWEVENT_MAXIMIZED:
      return VL_SDL_EVENT_WINDOW_MAXIMIZED;
    case SDL_WINDOWEVENT_RESTORED:
      return VL_SDL_EVENT_WINDOW_RESTORED;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      return VL_SDL_EVENT_WINDOW_FOCUS_LOST;
    default:
      return event->type;
  }
}

void* vl_sdl_event_user_data1(const SDL_Event* event) { return event->user.data1; }

// ---- surfaces ----------------------------------------------------------------------------

namespace {

Uint32 to_sdl2(vl_sdl_pixel_format format) {
  switch (format) {
    case VL_SDL_PIXELFORMAT_RGB24:
      return SDL_PIXELFORMAT_RGB24;
    case VL_SDL_PIXELFORMAT_BGR24:
      return SDL_PIXELFORMAT_BGR24;
    case VL_SDL_PIXELFORMAT_ARGB32:
      return SDL_PIXELFORMAT_ARGB32;
    case VL_SDL_PIXELFORMAT_RGBA32:
      return SDL_PIXELFORMAT_RGBA32;
    case VL_SDL_PIXELFORMAT_ABGR32:
      return SDL_PIXELFORMAT_ABGR32;
    case VL_SDL_PIXELFORMAT_BGRA32:
      return SDL_PIXELFORMAT_BGRA32;
    case VL_SDL_PIXELFORMAT_RGB565:
      return SDL_PIXELFORMAT_RGB565;
    case VL_SDL_PIXELFORMAT_RGB555:
      return SDL_PIXELFORMAT_RGB555;
    case VL_SDL_PIXELFORMAT_BGR565:
      return SDL_PIXELFORMAT_BGR565;
    case VL_SDL_PIXELFORMAT_BGR555:
      return SDL_PIXELFORMAT_BGR555;
    case VL_SDL_PIXELFORMAT_XRGB4444:
      return SDL_PIXELFORMAT_XRGB4444;
    case VL_SDL_PIXELFORMAT_XBGR4444:
      return SDL_PIXELFORMAT_XBGR4444;
    case VL_SDL_PIXELFORMAT_INDEX8:
      return SDL_PIXELFORMAT_INDEX8;
    case VL_SDL_PIXELFORMAT_UNKNOWN:
      break;
  }
  return SDL_PIXELFORMAT_UNKNOWN;
}

}  // namespace

SDL_Surface* vl_sdl_create_surface_from(int width, int height, vl_sdl_pixel_format format, void* pixels, int pitch) {
  Uint32 fmt = to_sdl2(format);
  if (fmt == SDL_PIXELFORMAT_UNKNOWN) {
    SDL_SetError("Unknown pixel format");
    return nullptr;
  }
  int depth = SDL_BITSPERPIXEL(fmt);
  return SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, depth, pitch, fmt);
}

void vl_sdl_destroy_surface(SDL_Surface* surface) { SDL_FreeSurface(surface); }

bool vl_sdl_set_surface_palette(SDL_Surface* surface, const std::uint8_t (*rgba)[4], int count) {
  // SDL2 creates the palette of an indexed surface with the surface itself.
  SDL_Palette* palette = surface->format->palette;
  if (!palette) {
    SDL_SetError("Surface has no palette");
    return false;
  }
  SDL_Color colors[256];
  if (count > 256) {
    count = 256;
  }
  for (int i = 0; i < count; ++i) {
    colors[i] = SDL_Color{rgba[i][0], rgba[i][1], rgba[i][2], rgba[i][3]};
  }
  return SDL_SetPaletteColors(palette, colors, 0, count) == 0;
}

bool vl_sdl_set_surface_pointer(SDL_Surface* surface, const char* name, void* value) {
  if (SDL_strcmp(name, "vl_frame") != 0) {
    SDL_SetError("Unsupported surface property: %s", name);
    return false;
  }
  surface->userdata = value;
  return true;
}

void* vl_sdl_get_surface_pointer(SDL_Surface* surface, const char* name) {
  return SDL_strcmp(name, "vl_frame") == 0 ? surface->userdata : nullptr;
}

int vl_sdl_surface_width(const SDL_Surface* surface) { return surface->w; }
int vl_sdl_surface_height(const SDL_Surface* surface) { return surface->h; }

vl_sdl_pixel_format vl_sdl_surface_format(const SDL_Surface* surface) {
  for (int f = VL_SDL_PIXELFORMAT_RGB24; f <= VL_SDL_PIXELFORMAT_INDEX8; ++f) {
    auto format = static_cast<vl_sdl_pixel_format>(f);
    if (to_sdl2(format) == surface->format->format) {
      return format;
    }
  }
  return VL_SDL_PIXELFORMAT_UNKNOWN;
}

bool vl_sdl_surface_palette_color(const SDL_Surface* surface, int index, std::uint8_t rgba[4]) {
  const SDL_Palette* palette = surface->format->palette;
  if (!palette || index < 0 || index >= palette->ncolors) {
    return false;
  }
  const SDL_Color& c = palette->colors[index];
  rgba[0] = c.r;
  rgba[1] = c.g;
  rgba[2] = c.b;
  rgba[3] = c.a;
  return true;
}

// ---- versions ----------------------------------------------------------------------------

vl_sdl_version vl_sdl_compiled_version() {
  SDL_version v;
  SDL_VERSION(&v);
  return {v.major, v.minor, v.patch};
}

vl_sdl_version vl_sdl_linked_version() {
  SDL_version v;
  SDL_GetVersion(&v);
  return {v.major, v.minor, v.patch};
}

}  // namespace kxmirror

namespace kxmirror {

std::optional<std::string> vl_sdl_get_clipboard_text() {
  // SDL2 answers an empty string both for "no text" and on failure; its error text tells them
  // apart, so clear it first.
  SDL_ClearError();
  char* text = SDL_GetClipboardText();
  if (!text) {
    return std::nullopt;
  }
  std::string result(text);
  SDL_free(text);
  if (result.empty() && *SDL_GetError()) {
    return std::nullopt;
  }
  return result;
}

bool vl_sdl_set_clipboard_text(const char* text) { return SDL_SetClipboardText(text) == 0; }

}  // namespace kxmirror
