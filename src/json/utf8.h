#pragma once
// UTF-8 checks and decoding for texts that arrive from outside (pipe reads, library output).
#include <cstddef>
#include <string>
#include <string_view>

namespace mykestrix::json {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// The bytes with each maximal invalid subsequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
// The text without its trailing Unicode White_Space characters (not only ASCII ones: U+0085,
// U+00A0, U+2028, U+3000 …). The text must be valid UTF-8.
std::string_view trim_end_unicode_whitespace(std::string_view text);

}  // namespace mykestrix::json
