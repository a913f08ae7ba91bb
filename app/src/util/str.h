#pragma once
// String helpers of the client.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kxmirror {

// One integer in C notation (decimal, 0x hexadecimal, leading-0 octal), the whole text,
// within the signed 32-bit range.
std::optional<long> vl_str_parse_integer(const char* s);

// Up to max_items integers separated by sep; returns the count stored in out.
std::optional<std::size_t> vl_str_parse_integers(const char* s, char sep, std::size_t max_items, long* out);

// An integer with an optional unit suffix K/k (x1000) or M/m (x1000000).
std::optional<long> vl_str_parse_integer_with_suffix(const char* s);

// True when some element of list (separated by sep) equals the beginning of s.
bool vl_str_list_contains(const char* list, char sep, const char* s);

// Length to keep of a UTF-8 text so that it fits in max_len without splitting a character.
std::size_t vl_str_utf8_truncation_index(const char* utf8, std::size_t max_len);

// Wraps input to columns, each line starting with indent spaces. None on allocation failure.
std::optional<std::string> vl_str_wrap_lines(const char* input, unsigned columns, unsigned indent);

// Index where column col (from 0) starts, columns being runs of non-separators; -1 when absent.
long vl_str_index_of_column(const char* s, unsigned col, const char* seps);

// Removes the carriage returns at the end of a line of length len; returns the new length.
std::size_t vl_str_remove_trailing_cr(char* s, std::size_t len);

// "%02X " for each byte.
std::optional<std::string> vl_str_to_hex_string(const std::uint8_t* data, std::size_t len);

}  // namespace kxmirror
