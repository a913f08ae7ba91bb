#include "privileged/server/stats_encoding.h"

#include "hardware/stats_builder.h"
#include "hardware/system_stats_json.h"

namespace mykestrix::privileged {

std::expected<json::Value, std::string> encode_system_stats(hardware::SystemStats stats) {
  return hardware::system_stats_to_value(stats);
}

std::expected<json::Value, std::string> encode_key_status(KeyStatusPayload payload) {
  return key_status_value(std::move(payload));
}

std::expected<json::Value, std::string> system_stats_answer(std::string_view report_text) {
  hardware::SystemStats stats = hardware::new_system_stats();
  // The helper has no log: an unreadable report is no failure here.
  hardware::build_system_stats(stats, report_text);
  return encode_system_stats(std::move(stats));
}

}  // namespace mykestrix::privileged
