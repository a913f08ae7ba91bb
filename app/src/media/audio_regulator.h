#pragma once
// The audio regulator sits between the audio decoder, which delivers samples at the device's
// pace, and SDL's audio callback, which asks for them at the computer's: a lock-free ring of
// samples with a target fill level. It buffers until the target is reached, drops excess
// samples, plays silence on underflow and at stream discontinuities, and compensates the two
// clocks' drift by slow resampling so that the average fill stays at the target.
//
// One writer (push, on the decoder's thread) and one reader (pull, on the output thread). The
// mutex is taken only when the writer must also move the read index, and by the reader around
// its read, so that both never move the tail at once.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "util/audiobuf.h"
#include "util/average.h"
#include "util/thread.h"

struct AVCodecContext;
struct AVFrame;
struct SwrContext;

namespace kxmirror {

struct vl_audio_regulator {
  vl_mutex mutex;
  std::uint32_t target_buffering = 0;  // samples
  vl_audiobuf buf;                     // sample rate + target samples
  SwrContext* swr = nullptr;
  std::uint32_t sample_rate = 0;
  std::size_t sample_size = 0;
  std::uint8_t* swr_buf = nullptr;
  std::size_t swr_buf_alloc_size = 0;  // bytes

  vl_average avg_buffering;
  std::uint32_t samples_since_resync = 0;
  std::atomic<std::uint32_t> underflow{0};  // added by the reader, taken by the writer
  std::uint32_t underflow_report = 0;       // since the last buffering line
  bool compensation_active = false;
  std::atomic<bool> received{false};  // the writer delivered samples
  std::atomic<bool> played{false};    // the reader started playing
  std::int64_t next_expected_pts = 0;
};

bool vl_audio_regulator_init(vl_audio_regulator* ar, std::size_t sample_size, const AVCodecContext* ctx,
                             std::uint32_t target_buffering);
void vl_audio_regulator_destroy(vl_audio_regulator* ar);
// Decoder thread. False ends the audio stream.
bool vl_audio_regulator_push(vl_audio_regulator* ar, const AVFrame* frame);
// Output thread: fills samples samples of dst (silence where nothing is buffered).
void vl_audio_regulator_pull(vl_audio_regulator* ar, std::uint8_t* dst, std::uint32_t samples);

// The most samples kept buffered, before playback starts (played false) and during it.
std::uint32_t vl_audio_regulator_max_buffered(std::uint32_t target, std::uint32_t sample_rate, bool played);
// The once-a-second compensation, in samples over four seconds of samples, from the average
// fill avg and the current fill cur.
int vl_audio_regulator_compensation(std::uint32_t target, float avg, std::uint32_t cur, std::uint32_t sample_rate,
                                    bool compensation_active);
// The samples of a delay at a sample rate (64-bit: an hour at 48 kHz does not fit 32 bits).
std::int64_t vl_audio_samples_of(std::int64_t sample_rate, std::int64_t delay_us);

}  // namespace kxmirror
