#include "version.h"

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}
#include <libusb.h>

#include "util/sdl.h"

namespace kxmirror {

namespace {

// FFmpeg packs its run-time versions as major << 16 | minor << 8 | micro.
void print_ffmpeg_version(const char* name, unsigned major, unsigned minor, unsigned micro, unsigned linked) {
  std::printf(" - %s: %u.%u.%u / %u.%u.%u\n", name, major, minor, micro, linked >> 16, (linked >> 8) & 0xFF,
              linked & 0xFF);
}

}  // namespace

void vistrel_print_version() {
  std::printf("\nDependencies (compiled / linked):\n");

  vl_sdl_version sdl_compiled = vl_sdl_compiled_version();
  vl_sdl_version sdl_linked = vl_sdl_linked_version();
  std::printf(" - SDL: %u.%u.%u / %u.%u.%u\n", sdl_compiled.major, sdl_compiled.minor, sdl_compiled.patch,
              sdl_linked.major, sdl_linked.minor, sdl_linked.patch);

  print_ffmpeg_version("libavcodec", LIBAVCODEC_VERSION_MAJOR, LIBAVCODEC_VERSION_MINOR, LIBAVCODEC_VERSION_MICRO,
                       avcodec_version());
  print_ffmpeg_version("libavformat", LIBAVFORMAT_VERSION_MAJOR, LIBAVFORMAT_VERSION_MINOR, LIBAVFORMAT_VERSION_MICRO,
                       avformat_version());
  print_ffmpeg_version("libavutil", LIBAVUTIL_VERSION_MAJOR, LIBAVUTIL_VERSION_MINOR, LIBAVUTIL_VERSION_MICRO,
                       avutil_version());

  const libusb_version* usb = libusb_get_version();
  std::printf(" - libusb: - / %u.%u.%u\n", usb->major, usb->minor, usb->micro);
}

}  // namespace kxmirror
