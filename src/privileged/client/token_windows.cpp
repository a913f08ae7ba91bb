// Session secrets from Windows' own cryptographic generator (BCryptGenRandom with the
// system's preferred generator), written as a version-4 UUID.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/windows/win32.h"
// After windows.h, which it needs.
#include <bcrypt.h>

#include "privileged/client/token.h"

namespace mykestrix::privileged {

std::string random_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // Without the system generator there is no secret to give, and a predictable one would let
  // any local program talk to the helper: the process stops instead.
  if (status < 0) std::abort();
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::array<char, 37> text{};
  std::snprintf(text.data(), text.size(),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1],
                bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
                bytes[12], bytes[13], bytes[14], bytes[15]);
  return std::string(text.data(), 36);
}

}  // namespace mykestrix::privileged
