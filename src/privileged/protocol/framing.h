#pragma once
// Framing of the lines on the pipe. A request is whatever one read of at most 131,072 bytes
// brings (the line feed may or may not be part of it), decoded with replacement of invalid UTF-8
// and stripped of trailing Unicode white space. A reply is one line that must be valid UTF-8,
// stripped the same way.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace mykestrix::privileged {

inline constexpr std::size_t kMaxRequestBytes = 131072;

inline constexpr std::string_view kInvalidUtf8Message = "stream did not contain valid UTF-8";

// The server's request text from the bytes of its one read (bytes past the limit are cut off).
std::string decode_request_bytes(std::string_view bytes);
// The client's reply text from the bytes of one line; fails with kInvalidUtf8Message.
std::expected<std::string, std::string> decode_response_line(std::string_view bytes);

}  // namespace mykestrix::privileged
