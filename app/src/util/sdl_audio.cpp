#include "util/sdl_audio.h"

#include <SDL2/SDL.h>

namespace kxmirror {

bool vl_sdl_init_audio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

void vl_sdl_quit_audio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

bool vl_sdl_restart_audio(const char* driver) {
  SDL_AudioQuit();
  return SDL_AudioInit(driver) == 0;
}

const char* vl_sdl_audio_driver() { return SDL_GetCurrentAudioDriver(); }

std::uint32_t vl_sdl_open_audio_device(int sample_rate, int channels, std::uint16_t sample_frames,
                                       vl_sdl_audio_callback callback, void* userdata) {
  SDL_AudioSpec want{};
  want.freq = sample_rate;
  want.format = AUDIO_F32LSB;
  want.channels = static_cast<Uint8>(channels);
  want.samples = sample_frames;
  want.callback = callback;
  want.userdata = userdata;
  SDL_AudioSpec have{};
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

void vl_sdl_pause_audio_device(std::uint32_t device, bool pause) { SDL_PauseAudioDevice(device, pause ? 1 : 0); }

void vl_sdl_close_audio_device(std::uint32_t device) { SDL_CloseAudioDevice(device); }

}  // namespace kxmirror
