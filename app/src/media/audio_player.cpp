#include "media/audio_player.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "util/env.h"
#include "util/log.h"
#include "util/sdl.h"
#include "util/sdl_audio.h"
#include "util/sdl_window.h"

namespace kxmirror {

namespace {

constexpr std::uint32_t MIN_OUTPUT_BUFFER_SAMPLES = 1024;

vl_audio_player* as_player(vl_frame_sink* sink) { return static_cast<vl_audio_player*>(sink); }

// SDL's audio thread: fills its buffer from the regulator, a slice of our buffer at a time.
void output_callback(void* userdata, std::uint8_t* stream, int len) {
  auto* ap = static_cast<vl_audio_player*>(userdata);
  std::size_t sample_size = ap->audioreg.sample_size;
  auto remaining = static_cast<std::size_t>(len);
  while (remaining) {
    std::size_t bytes = remaining < ap->aout_buffer_size ? remaining : ap->aout_buffer_size;
    auto samples = static_cast<std::uint32_t>(bytes / sample_size);
    vl_audio_regulator_pull(&ap->audioreg, ap->aout_buffer, samples);
    std::memcpy(stream, ap->aout_buffer, bytes);
    stream += bytes;
    remaining -= bytes;
  }
}

// Opens the default device; on a machine whose default device does not open, and where the
// user chose no driver, the dummy driver takes its place.
std::uint32_t open_device(vl_audio_player* ap, int sample_rate, int channels, std::uint16_t frames) {
  std::uint32_t device = vl_sdl_open_audio_device(sample_rate, channels, frames, output_callback, ap);
  if (device) {
    return device;
  }
  if (vl_get_env("SDL_AUDIODRIVER")) {
    LOGE("Could not open audio device: %s", vl_sdl_get_error());
    return 0;
  }
  LOGW("Could not open audio device: %s (falling back to the dummy audio driver: no sound)", vl_sdl_get_error());
  if (!vl_sdl_restart_audio("dummy")) {
    LOGE("Could not open audio device: %s", vl_sdl_get_error());
    return 0;
  }
  device = vl_sdl_open_audio_device(sample_rate, channels, frames, output_callback, ap);
  if (!device) {
    LOGE("Could not open audio device: %s", vl_sdl_get_error());
  }
  return device;
}

bool player_open(vl_frame_sink* sink, const AVCodecContext* ctx, const vl_stream_session*) {
  vl_audio_player* ap = as_player(sink);
  int channels = ctx->ch_layout.nb_channels;
  std::size_t sample_size = sizeof(float) * static_cast<std::size_t>(channels);
  auto sample_rate = static_cast<std::uint32_t>(ctx->sample_rate);

  std::int64_t target = vl_audio_samples_of(sample_rate, ap->target_buffering_delay);
  if (target < 0 || target > UINT32_MAX - sample_rate) {
    LOGE("Audio buffer too large");
    return false;
  }
  if (!vl_audio_regulator_init(&ap->audioreg, sample_size, ctx, static_cast<std::uint32_t>(target))) {
    return false;
  }

  std::uint16_t frames = vl_audio_player_sample_frames(sample_rate, ap->output_buffer_duration);
  if (!vl_sdl_set_hint("SDL_AUDIO_DEVICE_SAMPLE_FRAMES", std::to_string(frames).c_str())) {
    LOGE("Could not set audio output buffer");
    vl_audio_regulator_destroy(&ap->audioreg);
    return false;
  }
  std::size_t buffer_samples = frames > MIN_OUTPUT_BUFFER_SAMPLES ? frames : MIN_OUTPUT_BUFFER_SAMPLES;
  ap->aout_buffer_size = buffer_samples * sample_size;
  ap->aout_buffer = static_cast<std::uint8_t*>(std::malloc(ap->aout_buffer_size));
  if (!ap->aout_buffer) {
    LOG_OOM();
    vl_audio_regulator_destroy(&ap->audioreg);
    return false;
  }
  ap->device = open_device(ap, ctx->sample_rate, channels, frames);
  if (!ap->device) {
    std::free(ap->aout_buffer);
    ap->aout_buffer = nullptr;
    vl_audio_regulator_destroy(&ap->audioreg);
    return false;
  }
  vl_sdl_pause_audio_device(ap->device, false);
  return true;
}

void player_close(vl_frame_sink* sink) {
  vl_audio_player* ap = as_player(sink);
  vl_sdl_pause_audio_device(ap->device, true);
  vl_sdl_close_audio_device(ap->device);  // waits for a running callback
  ap->device = 0;
  vl_audio_regulator_destroy(&ap->audioreg);
  std::free(ap->aout_buffer);
  ap->aout_buffer = nullptr;
}

bool player_push(vl_frame_sink* sink, const AVFrame* frame) {
  return vl_audio_regulator_push(&as_player(sink)->audioreg, frame);
}

const vl_frame_sink_ops audio_player_ops = {player_open, player_close, player_push, nullptr};

}  // namespace

std::uint16_t vl_audio_player_sample_frames(std::uint32_t sample_rate, vl_tick output_buffer_duration) {
  std::int64_t frames = vl_audio_samples_of(sample_rate, output_buffer_duration);
  if (frames > UINT16_MAX) {
    return UINT16_MAX;
  }
  return static_cast<std::uint16_t>(frames < 0 ? 0 : frames);
}

void vl_audio_player_init(vl_audio_player* ap, vl_tick target_buffering_delay, vl_tick output_buffer_duration) {
  ap->ops = &audio_player_ops;
  ap->target_buffering_delay = target_buffering_delay;
  ap->output_buffer_duration = output_buffer_duration;
}

}  // namespace kxmirror
