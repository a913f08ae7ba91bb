#pragma once
// The window library's audio output, as the audio player needs it. SDL2 has no audio streams:
// a device is opened on the default output with a callback that SDL's audio thread calls to
// fill its buffer, so SDL can neither refuse data nor fail to resume.
//
// On this machine: no sound card. ALSA starts but the default device does not open; the
// "dummy" driver plays into nothing and "disk" (SDL_DISKAUDIOFILE) writes what was played to a
// file.

#include <cstdint>

namespace kxmirror {

using vl_sdl_audio_callback = void (*)(void* userdata, std::uint8_t* stream, int len);

bool vl_sdl_init_audio();
void vl_sdl_quit_audio();
// Restarts the audio subsystem on the named driver.
bool vl_sdl_restart_audio(const char* driver);
// The driver in use, or null.
const char* vl_sdl_audio_driver();

// Opens the default playback device for 32-bit float little-endian samples, paused. Returns
// the device (0 on failure; vl_sdl_get_error() tells why).
std::uint32_t vl_sdl_open_audio_device(int sample_rate, int channels, std::uint16_t sample_frames,
                                       vl_sdl_audio_callback callback, void* userdata);
void vl_sdl_pause_audio_device(std::uint32_t device, bool pause);
void vl_sdl_close_audio_device(std::uint32_t device);

}  // namespace kxmirror
