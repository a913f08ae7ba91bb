#include "util/strbuf.h"

#include <new>

#include "util/log.h"

namespace kxmirror {

bool vl_strbuf_init(vl_strbuf* buf, std::size_t init_cap) {
  try {
    buf->s.clear();
    buf->s.reserve(init_cap);
  } catch (const std::bad_alloc&) {
    LOG_OOM();
    return false;
  }
  buf->cap = init_cap;
  return true;
}

namespace {

bool grow(vl_strbuf* buf, std::size_t new_cap) {
  try {
    buf->s.reserve(new_cap);
  } catch (const std::exception&) {
    // The out-of-memory line names the function that grows the buffer.
    vl_log_oom(__FILE__, __LINE__, "vl_strbuf_reserve");
    return false;
  }
  buf->cap = new_cap;
  return true;
}

}  // namespace

bool vl_strbuf_reserve(vl_strbuf* buf, std::size_t len) {
  if (buf->s.size() + len <= buf->cap) {
    return true;
  }
  // Grow by half the capacity on top of what is needed, so appends stay amortised.
  return grow(buf, len + buf->cap * 3 / 2);
}

bool vl_strbuf_append(vl_strbuf* buf, const char* s, std::size_t len) {
  if (!vl_strbuf_reserve(buf, len)) {
    return false;
  }
  buf->s.append(s, len);
  return true;
}

bool vl_strbuf_append_str(vl_strbuf* buf, const char* s) {
  return vl_strbuf_append(buf, s, std::char_traits<char>::length(s));
}

bool vl_strbuf_append_char(vl_strbuf* buf, char c) {
  if (buf->s.size() + 1 > buf->cap && !grow(buf, buf->cap * 3 / 2 + 1)) {
    return false;
  }
  buf->s.push_back(c);
  return true;
}

bool vl_strbuf_append_n(vl_strbuf* buf, char c, std::size_t n) {
  if (!vl_strbuf_reserve(buf, n)) {
    return false;
  }
  buf->s.append(n, c);
  return true;
}

}  // namespace kxmirror
