#include "osd/osd_payload.h"

namespace mykestrix::osd {
namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json serialize_osd_payload(const OsdPayload& payload) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["osd_type"] = payload.osd_type;
  j["value"] = payload.value;
  j["theme"] = or_null(payload.theme);
  j["opacity"] = or_null(payload.opacity);
  j["bg_opacity"] = or_null(payload.bg_opacity);
  j["size"] = or_null(payload.size);
  j["position"] = or_null(payload.position);
  return j;
}

}  // namespace mykestrix::osd
