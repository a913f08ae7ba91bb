#include "texture.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "util/log.h"
#include "util/sdl.h"

namespace kxmirror {

namespace {

constexpr unsigned GL_TEXTURE_2D = 0x0DE1;
constexpr unsigned GL_TEXTURE_MIN_FILTER = 0x2801;
constexpr int GL_LINEAR_MIPMAP_LINEAR = 0x2703;
constexpr unsigned GL_TEXTURE_LOD_BIAS = 0x8501;

bool create_video_texture(vl_texture* t, const AVFrame* frame) {
  vl_sdl_colorspace colorspace = vl_texture_colorspace(frame->colorspace, frame->color_range);
  SDL_Texture* texture = vl_sdl_create_yuv_texture(t->renderer, frame->width, frame->height, colorspace);
  if (!texture) {
    LOGD("Could not create texture: %s", vl_sdl_get_error());
    return false;
  }
  if (t->mipmaps) {
    std::uint32_t name = vl_sdl_gl_bind_texture(texture);
    if (!name) {
      LOGE("Could not get texture id: %s", vl_sdl_get_error());
      vl_sdl_destroy_texture(texture);
      return false;
    }
    t->gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    t->gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, -1.0f);
    vl_sdl_gl_unbind_texture(texture);
    t->gl_texture = name;
  }
  t->texture = texture;
  t->width = static_cast<std::uint16_t>(frame->width);
  t->height = static_cast<std::uint16_t>(frame->height);
  t->from_surface = false;
  LOGI("Texture: %ux%u", static_cast<unsigned>(t->width), static_cast<unsigned>(t->height));
  return true;
}

}  // namespace

vl_sdl_colorspace vl_texture_colorspace(int av_colorspace, int av_color_range) {
  bool full = av_color_range == AVCOL_RANGE_JPEG;
  switch (av_colorspace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_RGB:
      return full ? VL_SDL_COLORSPACE_BT709_FULL : VL_SDL_COLORSPACE_BT709_LIMITED;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return full ? VL_SDL_COLORSPACE_BT601_FULL : VL_SDL_COLORSPACE_BT601_LIMITED;
    case AVCOL_SPC_BT2020_CL:
    case AVCOL_SPC_BT2020_NCL:
      return full ? VL_SDL_COLORSPACE_BT2020_FULL : VL_SDL_COLORSPACE_BT2020_LIMITED;
    default:
      return VL_SDL_COLORSPACE_JPEG;
  }
}

bool vl_texture_init(vl_texture* t, SDL_Renderer* renderer, bool mipmaps) {
  t->renderer = renderer;
  t->texture = nullptr;
  t->width = t->height = 0;
  t->from_surface = false;
  t->mipmaps = false;
  t->gl_texture = 0;
  const char* name = vl_sdl_get_renderer_name(renderer);
  LOGI("Renderer: %s", name ? name : "(unknown)");
  if (name && std::strncmp(name, "opengl", 6) == 0) {
    vl_opengl_init(&t->gl);
    LOGI("OpenGL version: %s", t->gl.version.c_str());
    if (!mipmaps) {
      LOGI("Trilinear filtering disabled");
    } else if (vl_opengl_version_at_least(&t->gl, 3, 0, 2, 0) && t->gl.TexParameteri && t->gl.TexParameterf &&
               t->gl.GenerateMipmap) {
      LOGI("Trilinear filtering enabled");
      t->mipmaps = true;
    } else {
      LOGW("Trilinear filtering disabled (OpenGL 3.0+ or ES 2.0+ required)");
    }
  } else if (mipmaps) {
    LOGD("Trilinear filtering disabled (not an OpenGL renderer)");
  }
  return true;
}

void vl_texture_reset(vl_texture* t) {
  if (t->texture) {
    vl_sdl_destroy_texture(t->texture);
    t->texture = nullptr;
  }
  t->gl_texture = 0;
}

void vl_texture_destroy(vl_texture* t) { vl_texture_reset(t); }

bool vl_texture_set_from_frame(vl_texture* t, const AVFrame* frame) {
  bool reuse = t->texture && !t->from_surface && t->width == static_cast<std::uint16_t>(frame->width) &&
               t->height == static_cast<std::uint16_t>(frame->height);
  if (!reuse) {
    vl_texture_reset(t);
    if (!create_video_texture(t, frame)) {
      return false;
    }
  }
  if (!vl_sdl_update_yuv_texture(t->texture, frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                                 frame->data[2], frame->linesize[2])) {
    LOGD("Could not update texture: %s", vl_sdl_get_error());
    return false;
  }
  if (t->mipmaps) {
    vl_sdl_gl_bind_texture(t->texture);
    t->gl.GenerateMipmap(GL_TEXTURE_2D);
    vl_sdl_gl_unbind_texture(t->texture);
  }
  return true;
}

bool vl_texture_set_from_surface(vl_texture* t, SDL_Surface* surface) {
  vl_texture_reset(t);
  t->texture = vl_sdl_create_texture_from_surface(t->renderer, surface);
  if (!t->texture) {
    LOGE("Could not create texture: %s", vl_sdl_get_error());
    return false;
  }
  t->width = static_cast<std::uint16_t>(vl_sdl_surface_width(surface));
  t->height = static_cast<std::uint16_t>(vl_sdl_surface_height(surface));
  t->from_surface = true;
  return true;
}

}  // namespace kxmirror
