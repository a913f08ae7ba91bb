#include "util/audiobuf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "util/log.h"
#include "util/memory.h"

namespace kxmirror {

bool vl_audiobuf_init(vl_audiobuf* buf, std::size_t sample_size, std::uint32_t capacity) {
  buf->alloc_size = capacity + 1;
  buf->data = static_cast<std::uint8_t*>(vl_allocarray(buf->alloc_size, sample_size));
  if (!buf->data) {
    LOG_OOM();
    return false;
  }
  buf->sample_size = sample_size;
  buf->head.store(0, std::memory_order_relaxed);
  buf->tail.store(0, std::memory_order_relaxed);
  return true;
}

void vl_audiobuf_destroy(vl_audiobuf* buf) {
  std::free(buf->data);
  buf->data = nullptr;
}

std::uint32_t vl_audiobuf_capacity(const vl_audiobuf* buf) { return buf->alloc_size - 1; }

std::uint32_t vl_audiobuf_can_read(const vl_audiobuf* buf) {
  std::uint32_t head = buf->head.load(std::memory_order_acquire);
  std::uint32_t tail = buf->tail.load(std::memory_order_acquire);
  return (head - tail + buf->alloc_size) % buf->alloc_size;
}

std::uint32_t vl_audiobuf_can_write(const vl_audiobuf* buf) {
  std::uint32_t head = buf->head.load(std::memory_order_acquire);
  std::uint32_t tail = buf->tail.load(std::memory_order_acquire);
  return (tail + buf->alloc_size - 1 - head) % buf->alloc_size;
}

std::uint32_t vl_audiobuf_read(vl_audiobuf* buf, void* to, std::uint32_t samples) {
  // The writer's samples up to head are complete once head is seen (acquire).
  std::uint32_t head = buf->head.load(std::memory_order_acquire);
  std::uint32_t tail = buf->tail.load(std::memory_order_relaxed);
  std::uint32_t can_read = (head - tail + buf->alloc_size) % buf->alloc_size;
  std::uint32_t n = std::min(can_read, samples);
  if (to && n) {
    auto* out = static_cast<std::uint8_t*>(to);
    std::uint32_t first = std::min(n, buf->alloc_size - tail);
    std::memcpy(out, buf->data + tail * buf->sample_size, first * buf->sample_size);
    if (first < n) {
      std::memcpy(out + first * buf->sample_size, buf->data, (n - first) * buf->sample_size);
    }
  }
  // Release: the writer may reuse the slots only after they were copied.
  buf->tail.store((tail + n) % buf->alloc_size, std::memory_order_release);
  return n;
}

namespace {

std::uint32_t write_samples(vl_audiobuf* buf, const void* from, std::uint32_t samples) {
  std::uint32_t head = buf->head.load(std::memory_order_relaxed);
  std::uint32_t tail = buf->tail.load(std::memory_order_acquire);
  std::uint32_t can_write = (tail + buf->alloc_size - 1 - head) % buf->alloc_size;
  std::uint32_t n = std::min(can_write, samples);
  if (n) {
    std::uint32_t first = std::min(n, buf->alloc_size - head);
    std::size_t first_bytes = first * buf->sample_size;
    std::size_t rest_bytes = (n - first) * buf->sample_size;
    if (from) {
      const auto* in = static_cast<const std::uint8_t*>(from);
      std::memcpy(buf->data + head * buf->sample_size, in, first_bytes);
      std::memcpy(buf->data, in + first_bytes, rest_bytes);
    } else {
      std::memset(buf->data + head * buf->sample_size, 0, first_bytes);
      std::memset(buf->data, 0, rest_bytes);
    }
  }
  buf->head.store((head + n) % buf->alloc_size, std::memory_order_release);
  return n;
}

}  // namespace

std::uint32_t vl_audiobuf_write(vl_audiobuf* buf, const void* from, std::uint32_t samples) {
  return write_samples(buf, from, samples);
}

std::uint32_t vl_audiobuf_write_silence(vl_audiobuf* buf, std::uint32_t samples) {
  return write_samples(buf, nullptr, samples);
}

}  // namespace kxmirror
