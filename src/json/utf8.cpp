#include "json/utf8.h"

#include "json/utf8_scan.h"
#include "platform/unicode_properties.h"

namespace mykestrix::json {

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const auto step = detail::scan_utf8(bytes, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t run = i;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    out.append(bytes, run, i - run);
    if (i >= bytes.size()) break;
    const auto step = detail::scan_utf8(bytes, i);
    if (step.valid) {
      out.append(bytes, i, step.length);
    } else {
      out += detail::kReplacement;
    }
    i += step.length;
  }
  return out;
}

std::string_view trim_end_unicode_whitespace(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto step = detail::scan_utf8(text, start);
    if (!step.valid || start + step.length != end) break;
    if (!platform::is_white_space(step.code_point)) break;
    end = start;
  }
  return text.substr(0, end);
}

}  // namespace mykestrix::json
