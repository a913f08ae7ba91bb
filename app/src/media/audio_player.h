#pragma once
// The audio player: the audio decoder's frame sink. It plays the decoded samples on the
// default output device through the audio regulator, which SDL's audio callback pulls from.
//
// Without SDL_AUDIODRIVER set and with no output device that opens (a machine without a sound
// card), it falls back to the dummy driver with a warning, so the session goes on silently.

#include <cstddef>
#include <cstdint>

#include "media/audio_regulator.h"
#include "media/sink.h"
#include "util/tick.h"

namespace kxmirror {

struct vl_audio_player : vl_frame_sink {
  vl_tick target_buffering_delay = 0;  // µs
  vl_tick output_buffer_duration = 0;  // µs

  std::uint8_t* aout_buffer = nullptr;
  std::size_t aout_buffer_size = 0;  // bytes
  std::uint32_t device = 0;
  vl_audio_regulator audioreg;
};

void vl_audio_player_init(vl_audio_player* ap, vl_tick target_buffering_delay, vl_tick output_buffer_duration);

// The sample-frames value of SDL's output buffer for a duration: SDL2 keeps it in 16 bits, so
// longer buffers are clamped to 65535 frames.
std::uint16_t vl_audio_player_sample_frames(std::uint32_t sample_rate, vl_tick output_buffer_duration);

}  // namespace kxmirror
