#pragma once
// A growable, always zero-terminated text buffer.

#include <cstddef>
#include <string>

namespace kxmirror {

struct vl_strbuf {
  std::string s;        // the text; s.size() is the length
  std::size_t cap = 0;  // the capacity the growth rule has reserved (without terminator)
};

bool vl_strbuf_init(vl_strbuf* buf, std::size_t init_cap);
bool vl_strbuf_append(vl_strbuf* buf, const char* s, std::size_t len);
bool vl_strbuf_append_str(vl_strbuf* buf, const char* s);
bool vl_strbuf_append_char(vl_strbuf* buf, char c);
// Appends c repeated n times.
bool vl_strbuf_append_n(vl_strbuf* buf, char c, std::size_t n);
// Grows the capacity for len more characters.
bool vl_strbuf_reserve(vl_strbuf* buf, std::size_t len);

}  // namespace kxmirror
