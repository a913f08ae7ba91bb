#pragma once
// Big-endian integers in byte buffers, as the device server's wire forms carry them.

#include <cstdint>

namespace kxmirror {

inline void vl_write16be(std::uint8_t* buf, std::uint16_t value) {
  buf[0] = static_cast<std::uint8_t>(value >> 8);
  buf[1] = static_cast<std::uint8_t>(value);
}

inline void vl_write32be(std::uint8_t* buf, std::uint32_t value) {
  vl_write16be(buf, static_cast<std::uint16_t>(value >> 16));
  vl_write16be(buf + 2, static_cast<std::uint16_t>(value));
}

inline void vl_write64be(std::uint8_t* buf, std::uint64_t value) {
  vl_write32be(buf, static_cast<std::uint32_t>(value >> 32));
  vl_write32be(buf + 4, static_cast<std::uint32_t>(value));
}

inline std::uint16_t vl_read16be(const std::uint8_t* buf) { return static_cast<std::uint16_t>((buf[0] << 8) | buf[1]); }

inline std::uint32_t vl_read32be(const std::uint8_t* buf) {
  return (std::uint32_t{vl_read16be(buf)} << 16) | vl_read16be(buf + 2);
}

inline std::uint64_t vl_read64be(const std::uint8_t* buf) {
  return (std::uint64_t{vl_read32be(buf)} << 32) | vl_read32be(buf + 4);
}

}  // namespace kxmirror
