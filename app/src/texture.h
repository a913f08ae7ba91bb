#pragma once
// The screen's one texture: planar YUV in the colour space of the decoded frames, re-created
// only when the frame size changes or an icon was shown, with trilinear filtering and mipmaps
// on OpenGL 3.0+ / OpenGL ES 2.0+ renderers when asked. It also shows a surface (an icon).

#include <cstdint>

#include "opengl.h"
#include "util/sdl_window.h"

struct AVFrame;

namespace kxmirror {

struct vl_texture {
  SDL_Renderer* renderer = nullptr;  // borrowed
  SDL_Texture* texture = nullptr;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool from_surface = false;
  vl_opengl gl;
  bool mipmaps = false;
  std::uint32_t gl_texture = 0;
};

// Logs the renderer and the filtering chosen. Never fails.
bool vl_texture_init(vl_texture* texture, SDL_Renderer* renderer, bool mipmaps);
void vl_texture_destroy(vl_texture* texture);
// Uploads the frame, creating the texture first when needed. On failure no texture is left.
bool vl_texture_set_from_frame(vl_texture* texture, const AVFrame* frame);
bool vl_texture_set_from_surface(vl_texture* texture, SDL_Surface* surface);
void vl_texture_reset(vl_texture* texture);

// The colour space a frame's colour space and range ask for.
vl_sdl_colorspace vl_texture_colorspace(int av_colorspace, int av_color_range);

}  // namespace kxmirror
