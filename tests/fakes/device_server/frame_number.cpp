#include "frame_number.h"

#include <cstring>

namespace fake_stream {

namespace {

constexpr std::uint8_t BRIGHT = 235;
constexpr std::uint8_t DARK = 16;

}  // namespace

void paint_frame_number(std::uint8_t* luma, int linesize, int width, int height, std::uint16_t number) {
  int band = height / 4;
  for (int bit = 0; bit < FRAME_NUMBER_BITS; ++bit) {
    bool on = number & (1u << (FRAME_NUMBER_BITS - 1 - bit));
    int x0 = bit * width / FRAME_NUMBER_BITS;
    int x1 = (bit + 1) * width / FRAME_NUMBER_BITS;
    for (int y = 0; y < band; ++y) {
      std::memset(luma + y * linesize + x0, on ? BRIGHT : DARK, static_cast<std::size_t>(x1 - x0));
    }
  }
}

bool read_frame_number(int width, int height, const std::function<int(int x, int y)>& brightness,
                       std::uint16_t* number) {
  int y = height / 8;  // the middle of the band
  std::uint16_t n = 0;
  for (int bit = 0; bit < FRAME_NUMBER_BITS; ++bit) {
    int x = (2 * bit + 1) * width / (2 * FRAME_NUMBER_BITS);
    int v = brightness(x, y);
    if (v > 170) {
      n = static_cast<std::uint16_t>(n | (1u << (FRAME_NUMBER_BITS - 1 - bit)));
    } else if (v > 80) {
      return false;
    }
  }
  *number = n;
  return true;
}

}  // namespace fake_stream
