#pragma once
// The X11 side of the window adapter: the window manager's aspect-ratio hints.

struct SDL_Window;

namespace kxmirror {

// Sets the window's minimum and maximum aspect ratio hints (width / height) for the window
// manager; false when the window is not an X11 window or the hints cannot be set.
bool vl_sdl_x11_set_aspect_hints(SDL_Window* window, float min_aspect, float max_aspect);

}  // namespace kxmirror
