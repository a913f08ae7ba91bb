#include "hardware/monitor/key_status.h"

#include "json/reader.h"

namespace mykestrix::hardware::monitor {

std::expected<KeyStatusPayload, std::string> parse_key_status(std::string_view text) {
  auto node = json::parse(text);
  if (!node) return std::unexpected("failed to parse key status: " + node.error().to_string());
  auto payload = privileged::read_key_status(*node, privileged::ExtraValues::TrailingCharacters);
  if (!payload) return std::unexpected("failed to parse key status: " + payload.error().to_string());
  return std::move(*payload);
}

}  // namespace mykestrix::hardware::monitor
