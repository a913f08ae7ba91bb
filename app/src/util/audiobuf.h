#pragma once
// A ring of audio samples (a sample is one frame of all channels) for one writer thread and
// one reader thread, without a lock: each side only moves its own index.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kxmirror {

struct vl_audiobuf {
  std::uint8_t* data = nullptr;
  std::uint32_t alloc_size = 0;  // capacity + 1: one slot always stays free
  std::size_t sample_size = 0;
  std::atomic<std::uint32_t> head{0};  // write index, moved only by the writer
  std::atomic<std::uint32_t> tail{0};  // read index, moved only by the reader
};

bool vl_audiobuf_init(vl_audiobuf* buf, std::size_t sample_size, std::uint32_t capacity);
void vl_audiobuf_destroy(vl_audiobuf* buf);

// Reads up to samples samples into to (or discards them when to is null); returns the count.
std::uint32_t vl_audiobuf_read(vl_audiobuf* buf, void* to, std::uint32_t samples);
// Writes up to samples samples; returns the count that fitted.
std::uint32_t vl_audiobuf_write(vl_audiobuf* buf, const void* from, std::uint32_t samples);
std::uint32_t vl_audiobuf_write_silence(vl_audiobuf* buf, std::uint32_t samples);

std::uint32_t vl_audiobuf_capacity(const vl_audiobuf* buf);
std::uint32_t vl_audiobuf_can_read(const vl_audiobuf* buf);
std::uint32_t vl_audiobuf_can_write(const vl_audiobuf* buf);

}  // namespace kxmirror
