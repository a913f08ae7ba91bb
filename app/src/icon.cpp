#include "icon.h"

#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "util/env.h"
#include "util/file.h"
#include "util/intmap.h"
#include "util/log.h"
#include "util/sdl.h"

namespace kxmirror {

namespace {

// The packed FFmpeg formats a surface can show as they are.
const vl_intmap_entry<vl_sdl_pixel_format> pixel_formats[] = {
    {AV_PIX_FMT_RGB24, VL_SDL_PIXELFORMAT_RGB24},       {AV_PIX_FMT_BGR24, VL_SDL_PIXELFORMAT_BGR24},
    {AV_PIX_FMT_ARGB, VL_SDL_PIXELFORMAT_ARGB32},       {AV_PIX_FMT_RGBA, VL_SDL_PIXELFORMAT_RGBA32},
    {AV_PIX_FMT_ABGR, VL_SDL_PIXELFORMAT_ABGR32},       {AV_PIX_FMT_BGRA, VL_SDL_PIXELFORMAT_BGRA32},
    {AV_PIX_FMT_RGB565BE, VL_SDL_PIXELFORMAT_RGB565},   {AV_PIX_FMT_RGB555BE, VL_SDL_PIXELFORMAT_RGB555},
    {AV_PIX_FMT_BGR565BE, VL_SDL_PIXELFORMAT_BGR565},   {AV_PIX_FMT_BGR555BE, VL_SDL_PIXELFORMAT_BGR555},
    {AV_PIX_FMT_RGB444BE, VL_SDL_PIXELFORMAT_XRGB4444}, {AV_PIX_FMT_BGR444BE, VL_SDL_PIXELFORMAT_XBGR4444},
    {AV_PIX_FMT_PAL8, VL_SDL_PIXELFORMAT_INDEX8},
};

std::optional<std::string> get_icon_path(const char* name) {
  std::optional<std::string> dir = vl_get_env("KXMIRROR_ICON_DIR");
  if (dir) {
    std::string path = vl_file_build_path(*dir, name);
    LOGD("Using icon from KXMIRROR_ICON_DIR: %s", path.c_str());
    return path;
  }
  std::optional<std::string> path = vl_file_get_local_path(name);
  if (!path) {
    LOGE("Could not get icon path");
    return std::nullopt;
  }
  LOGD("Using icon (portable): %s", path->c_str());
  return path;
}

// Decodes the first frame of the image file; none on failure (logged).
AVFrame* decode_image(const char* path) {
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path, nullptr, nullptr) < 0) {
    LOGE("Could not open icon image: %s", path);
    return nullptr;
  }
  AVFrame* result = nullptr;
  AVCodecContext* codec_ctx = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  const AVCodec* codec = nullptr;
  int stream = -1;
  int ret;

  if (avformat_find_stream_info(ctx, nullptr) < 0) {
    LOGE("Could not find image stream info");
    goto end;
  }
  stream = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) {
    LOGE("Could not find best image stream");
    goto end;
  }
  codec_ctx = avcodec_alloc_context3(codec);
  if (!codec_ctx) {
    LOG_OOM();
    goto end;
  }
  if (avcodec_parameters_to_context(codec_ctx, ctx->streams[stream]->codecpar) < 0) {
    LOGE("Could not fill codec context");
    goto end;
  }
  if (avcodec_open2(codec_ctx, codec, nullptr) < 0) {
    LOGE("Could not open image codec");
    goto end;
  }
  packet = av_packet_alloc();
  frame = av_frame_alloc();
  if (!packet || !frame) {
    LOG_OOM();
    goto end;
  }
  if (av_read_frame(ctx, packet) < 0) {
    LOGE("Could not read frame");
    goto end;
  }
  ret = avcodec_send_packet(codec_ctx, packet);
  if (ret < 0) {
    LOGE("Could not send icon packet: %d", ret);
    goto end;
  }
  ret = avcodec_receive_frame(codec_ctx, frame);
  if (ret < 0) {
    LOGE("Could not receive icon frame: %d", ret);
    goto end;
  }
  result = frame;
  frame = nullptr;

end:
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec_ctx);
  avformat_close_input(&ctx);
  return result;
}

}  // namespace

SDL_Surface* vl_icon_load_from_full_path(const char* path) {
  AVFrame* frame = decode_image(path);
  if (!frame) {
    return nullptr;
  }
  auto format = static_cast<AVPixelFormat>(frame->format);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (!desc) {
    LOGE("Could not get icon format descriptor");
    av_frame_free(&frame);
    return nullptr;
  }
  if (desc->flags & AV_PIX_FMT_FLAG_PLANAR) {
    LOGE("Could not load non-packed icon");
    av_frame_free(&frame);
    return nullptr;
  }
  const vl_intmap_entry<vl_sdl_pixel_format>* entry = vl_intmap_find_entry(pixel_formats, format);
  if (!entry) {
    LOGE("Unsupported icon pixel format: %s (%d)", desc->name, frame->format);
    av_frame_free(&frame);
    return nullptr;
  }

  SDL_Surface* surface =
      vl_sdl_create_surface_from(frame->width, frame->height, entry->value, frame->data[0], frame->linesize[0]);
  if (!surface) {
    LOGE("Could not create icon surface");
    av_frame_free(&frame);
    return nullptr;
  }

  if (format == AV_PIX_FMT_PAL8) {
    // FFmpeg's palette entries are 32-bit native words: blue in the low byte, then
    // green, red and alpha.
    const auto* palette = reinterpret_cast<const std::uint32_t*>(frame->data[1]);
    std::uint8_t colors[256][4];
    for (int i = 0; i < 256; ++i) {
      std::uint32_t c = palette[i];
      colors[i][0] = static_cast<std::uint8_t>(c >> 16);
      colors[i][1] = static_cast<std::uint8_t>(c >> 8);
      colors[i][2] = static_cast<std::uint8_t>(c);
      colors[i][3] = static_cast<std::uint8_t>(c >> 24);
    }
    if (!vl_sdl_set_surface_palette(surface, colors, 256)) {
      LOGE("Could not set palette colors");
      vl_sdl_destroy_surface(surface);
      av_frame_free(&frame);
      return nullptr;
    }
  }

  // The surface shows the frame's pixels: the frame lives as long as the surface.
  if (!vl_sdl_set_surface_pointer(surface, "vl_frame", frame)) {
    LOGE("Could not set pointer property: %s", vl_sdl_get_error());
    vl_sdl_destroy_surface(surface);
    av_frame_free(&frame);
    return nullptr;
  }
  return surface;
}

SDL_Surface* vl_icon_load(const char* name) {
  std::optional<std::string> path = get_icon_path(name);
  if (!path) {
    return nullptr;
  }
  return vl_icon_load_from_full_path(path->c_str());
}

void vl_icon_destroy(SDL_Surface* icon) {
  auto* frame = static_cast<AVFrame*>(vl_sdl_get_surface_pointer(icon, "vl_frame"));
  vl_sdl_destroy_surface(icon);
  av_frame_free(&frame);
}

}  // namespace kxmirror
