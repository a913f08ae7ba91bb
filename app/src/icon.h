#pragma once
// Window icons, decoded from image files by FFmpeg into window-library surfaces.

#include <string>

struct SDL_Surface;

namespace kxmirror {

// Loads an icon by file name: from $KXMIRROR_ICON_DIR when set, else beside the program.
SDL_Surface* vl_icon_load(const char* name);
// Loads an image file into a surface; none on failure (logged).
SDL_Surface* vl_icon_load_from_full_path(const char* path);
// Frees the surface and the decoded image it shows.
void vl_icon_destroy(SDL_Surface* icon);

}  // namespace kxmirror
