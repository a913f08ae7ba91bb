#pragma once
// The lock-key state as the hardware-monitor library reports it and the helper passes it on:
// {caps_lock, num_lock, timestamp}, all required. Both programs read it: the helper from the
// library's text, the application from the helper's reply.
#include <cstdint>
#include <expected>
#include <string>

#include "json/error.h"
#include "json/reader.h"
#include "json/value.h"

namespace mykestrix::privileged {

struct KeyStatusPayload {
  bool caps_lock = false;
  bool num_lock = false;
  std::string timestamp;  // the library's, passed through unchanged
  bool operator==(const KeyStatusPayload&) const = default;
};

// What an array of more than the three values is called: text read as a whole stops at the
// value past the third ("trailing characters", the library's text), a value already read
// counts them ("invalid length", the helper's reply).
enum class ExtraValues : std::uint8_t { TrailingCharacters, InvalidLength };

// An object with the three members by name (others ignored, a repeated one an error) or the
// array of the three values in member order.
std::expected<KeyStatusPayload, json::Error> read_key_status(const json::Node& node, ExtraValues extra);

// {"caps_lock", "num_lock", "timestamp"}, the helper's reply.
json::Value key_status_value(KeyStatusPayload payload);

}  // namespace mykestrix::privileged
