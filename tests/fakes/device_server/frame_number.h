#pragma once
// The numbered test pattern: a frame carries its number (16 bits) as a row of 16 luma blocks
// across the top quarter of the picture, bright for 1 and dark for 0, most significant bit on
// the left. The blocks are a sixteenth of the width wide, so the number survives scaling,
// compression and a screenshot; reading samples the middle of each block.

#include <cstdint>
#include <functional>

namespace fake_stream {

inline constexpr int FRAME_NUMBER_BITS = 16;

// Paints the number into a luma plane.
void paint_frame_number(std::uint8_t* luma, int linesize, int width, int height, std::uint16_t number);

// Reads the number back from any picture of the given size, through a brightness reader
// (0..255 at x, y). None when a block is neither clearly bright nor clearly dark.
bool read_frame_number(int width, int height, const std::function<int(int x, int y)>& brightness,
                       std::uint16_t* number);

}  // namespace fake_stream
