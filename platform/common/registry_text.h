#pragma once
// Text helpers of the registry: UTF-16 value bytes, names compared as
// Windows compares them (letters without regard to case), subkey paths.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::platform {

// Invalid UTF-8 becomes U+FFFD.
std::vector<std::uint16_t> utf8_to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD; `lossless` (when given) says whether none occurred.
std::string utf16_to_utf8(const std::vector<std::uint16_t>& units, bool* lossless);
// Little-endian UTF-16 units of value bytes (an odd last byte is dropped).
std::vector<std::uint16_t> data_units(const std::vector<std::uint8_t>& data);

// Registry names compare with ASCII letters folded to upper case, as the enumeration order
// of Windows does; other characters compare as they are.
std::string fold_case(std::string_view name);
bool same_name(std::string_view a, std::string_view b);

// The parts of a backslash-separated subkey path, empty parts (doubled or outer
// backslashes) dropped.
std::vector<std::string> split_subkey(std::string_view subkey);
std::string normalise_subkey(std::string_view subkey);

}  // namespace mykestrix::platform
