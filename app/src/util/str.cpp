#include "util/str.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "util/log.h"
#include "util/strbuf.h"

namespace kxmirror {

namespace {

// strtol with base detection; fails on no digits or a value outside signed 32 bits.
bool parse_long(const char* s, long* out, char** endptr) {
  errno = 0;
  long value = std::strtol(s, endptr, 0);
  if (*endptr == s || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    return false;
  }
  *out = value;
  return true;
}

}  // namespace

std::optional<long> vl_str_parse_integer(const char* s) {
  long value;
  char* end;
  if (!parse_long(s, &value, &end) || *end != '\0') {
    return std::nullopt;
  }
  return value;
}

std::optional<std::size_t> vl_str_parse_integers(const char* s, char sep, std::size_t max_items, long* out) {
  std::size_t count = 0;
  for (;;) {
    long value;
    char* end;
    if (!parse_long(s, &value, &end)) {
      return std::nullopt;  // also an empty element
    }
    out[count++] = value;
    if (*end == '\0') {
      return count;
    }
    if (*end != sep || count == max_items) {
      return std::nullopt;
    }
    s = end + 1;
  }
}

std::optional<long> vl_str_parse_integer_with_suffix(const char* s) {
  long value;
  char* end;
  if (!parse_long(s, &value, &end)) {
    return std::nullopt;
  }
  long mul = 1;
  if (*end == 'K' || *end == 'k') {
    mul = 1000;
    ++end;
  } else if (*end == 'M' || *end == 'm') {
    mul = 1000000;
    ++end;
  }
  if (*end != '\0') {
    return std::nullopt;
  }
  // The result must stay within signed 32 bits too.
  if (value > INT32_MAX / mul || value < INT32_MIN / mul) {
    return std::nullopt;
  }
  return value * mul;
}

bool vl_str_list_contains(const char* list, char sep, const char* s) {
  for (;;) {
    const char* next = std::strchr(list, sep);
    std::size_t len = next ? static_cast<std::size_t>(next - list) : std::strlen(list);
    if (std::strncmp(list, s, len) == 0) {
      return true;
    }
    if (!next) {
      return false;
    }
    list = next + 1;
  }
}

std::size_t vl_str_utf8_truncation_index(const char* utf8, std::size_t max_len) {
  std::size_t len = std::strlen(utf8);
  if (len <= max_len) {
    return len;
  }
  std::size_t index = max_len;
  // Back to the lead byte of the character that would be cut.
  while (index > 0 && (static_cast<unsigned char>(utf8[index]) & 0xC0) == 0x80) {
    --index;
  }
  return index;
}

std::optional<std::string> vl_str_wrap_lines(const char* input, unsigned columns, unsigned indent) {
  vl_strbuf buf;
  if (!vl_strbuf_init(&buf, std::strlen(input) * 3 / 2) || !vl_strbuf_append_n(&buf, ' ', indent)) {
    return std::nullopt;
  }
  std::size_t col = indent;
  char pending = '\0';  // the separator before the next word, placed once the word is known
  while (*input) {
    std::size_t word_len = std::strcspn(input, " \n");
    char sep = input[word_len];
    bool ok = true;
    if (pending == '\n') {
      ok = vl_strbuf_append_char(&buf, '\n') && vl_strbuf_append_n(&buf, ' ', indent);
      col = indent;
    } else {
      std::size_t space = pending == ' ' ? 1 : 0;
      bool too_long = col + space + word_len > columns;
      if (too_long && col > indent) {
        // A word that does not fit starts a new line; one longer than a line stays
        // alone on its own.
        ok = vl_strbuf_append_char(&buf, '\n') && vl_strbuf_append_n(&buf, ' ', indent);
        col = indent;
      } else if (space) {
        ok = vl_strbuf_append_char(&buf, ' ');
        ++col;
      }
    }
    if (!ok || !vl_strbuf_append(&buf, input, word_len)) {
      return std::nullopt;
    }
    col += word_len;
    pending = sep;
    input += word_len;
    if (*input) {
      ++input;
    }
  }
  if (pending && !vl_strbuf_append_char(&buf, pending)) {
    return std::nullopt;
  }
  return std::move(buf.s);
}

long vl_str_index_of_column(const char* s, unsigned col, const char* seps) {
  std::size_t index = 0;
  unsigned current = 0;
  while (current != col && s[index] != '\0') {
    index += std::strcspn(&s[index], seps);
    if (s[index] == '\0') {
      break;
    }
    index += std::strspn(&s[index], seps);
    ++current;
  }
  return current == col ? static_cast<long>(index) : -1;
}

std::size_t vl_str_remove_trailing_cr(char* s, std::size_t len) {
  while (len > 0 && s[len - 1] == '\r') {
    s[--len] = '\0';
  }
  return len;
}

std::optional<std::string> vl_str_to_hex_string(const std::uint8_t* data, std::size_t len) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  try {
    out.reserve(len * 3);
    for (std::size_t i = 0; i < len; ++i) {
      out.push_back(digits[data[i] >> 4]);
      out.push_back(digits[data[i] & 0xF]);
      out.push_back(' ');
    }
  } catch (const std::bad_alloc&) {
    LOG_OOM();
    return std::nullopt;
  }
  return out;
}

}  // namespace kxmirror
