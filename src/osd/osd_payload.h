#pragma once
// The on-screen display's notice: what the OSD page shows, as the pages asked for it.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace mykestrix::osd {

struct OsdPayload {
  std::string osd_type;  // the kind of notice, chosen by the pages ("legacy" for create_osd_window)
  std::string value;
  std::optional<std::string> theme;
  std::optional<std::uint8_t> opacity;
  std::optional<std::uint8_t> bg_opacity;
  std::optional<std::uint8_t> size;  // percent of the base size
  std::optional<std::string> position;
  bool operator==(const OsdPayload&) const = default;
};

// {"osd_type", "value", "theme", "opacity", "bg_opacity", "size", "position"}, in this order,
// absent fields as null.
nlohmann::ordered_json serialize_osd_payload(const OsdPayload& payload);

}  // namespace mykestrix::osd
