#include "privileged/protocol/framing.h"

#include "json/utf8.h"

namespace mykestrix::privileged {

std::string decode_request_bytes(std::string_view bytes) {
  std::string text = json::decode_utf8_lossy(bytes.substr(0, kMaxRequestBytes));
  text.resize(json::trim_end_unicode_whitespace(text).size());
  return text;
}

std::expected<std::string, std::string> decode_response_line(std::string_view bytes) {
  if (!json::is_valid_utf8(bytes)) return std::unexpected(std::string(kInvalidUtf8Message));
  return std::string(json::trim_end_unicode_whitespace(bytes));
}

}  // namespace mykestrix::privileged
