#include "system/restore_point/restore_point.h"

#include "json/fields.h"
#include "json/reader.h"
#include "json/typed.h"
#include "json/utf8.h"
#include "platform/log/log.h"
#include "platform/shell/plugins/shell_plugin.h"
#include "text/unicode.h"

namespace mykestrix::system {

namespace {

constexpr std::string_view LOG_TARGET = "mykestrix_lib::system::restore_point";
constexpr std::string_view RECORD = "struct SystemRestorePoint";

std::expected<SystemRestorePoint, json::Error> read_point(const json::Node& node) {
  auto fields = json::Fields::of(
      node, {"SequenceNumber", "Description", "CreationTime", "EventType", "RestorePointType"}, RECORD);
  if (!fields) return std::unexpected(fields.error());
  SystemRestorePoint point;
  auto u32 = [&](std::string_view key, std::uint32_t& out) -> std::expected<void, json::Error> {
    auto n = fields->require(key);
    if (!n) return std::unexpected(n.error());
    auto v = json::read_u32(**n);
    if (!v) return std::unexpected(v.error());
    out = *v;
    return {};
  };
  auto text = [&](std::string_view key, std::string& out) -> std::expected<void, json::Error> {
    auto n = fields->require(key);
    if (!n) return std::unexpected(n.error());
    auto v = json::read_string(**n);
    if (!v) return std::unexpected(v.error());
    out = std::move(*v);
    return {};
  };
  if (auto r = u32("SequenceNumber", point.sequence_number); !r) return std::unexpected(r.error());
  if (auto r = text("Description", point.description); !r) return std::unexpected(r.error());
  if (auto r = text("CreationTime", point.creation_time); !r) return std::unexpected(r.error());
  if (auto r = u32("EventType", point.event_type); !r) return std::unexpected(r.error());
  if (auto r = u32("RestorePointType", point.restore_point_type); !r) return std::unexpected(r.error());
  return point;
}

std::string decoded(std::string_view bytes) { return json::decode_utf8_lossy(bytes); }

}  // namespace

bool reads_as_enabled(std::string_view output) {
  return text::trim(json::decode_utf8_lossy(output)).find("enabled") != std::string_view::npos;
}

std::expected<std::vector<SystemRestorePoint>, std::string> parse_restore_points(std::string_view output) {
  const std::string trimmed(text::trim(json::decode_utf8_lossy(output)));
  if (trimmed.empty()) return std::vector<SystemRestorePoint>{};
  // One point comes as a bare object; several as an array.
  const std::string list = trimmed.front() == '[' ? trimmed : "[" + trimmed + "]";
  auto node = json::parse(list);
  if (!node) return std::unexpected(node.error().to_string());
  if (node->kind != json::Value::Kind::Array) return std::unexpected("invalid type, expected a sequence");
  std::vector<SystemRestorePoint> points;
  for (const auto& element : node->elements) {
    auto point = read_point(element);
    if (!point) return std::unexpected(point.error().to_string());
    points.push_back(std::move(*point));
  }
  return points;
}

nlohmann::ordered_json to_json(const std::vector<SystemRestorePoint>& points) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& p : points) {
    list.push_back({{"SequenceNumber", p.sequence_number},
                    {"Description", p.description},
                    {"CreationTime", p.creation_time},
                    {"EventType", p.event_type},
                    {"RestorePointType", p.restore_point_type}});
  }
  return {{"restore_points", std::move(list)}};
}

AppResult<bool> system_restore_enabled() {
  auto run = shell::shell_plugin::run("powershell", {"-Command", std::string(RESTORE_STATUS_SCRIPT)});
  if (!run)
    return std::unexpected(
        AppError::app_shell("Failed to check System Restore status", ErrorSource::text(run.error())));
  return reads_as_enabled(run->stdout_text);
}

AppResult<std::vector<SystemRestorePoint>> list_restore_points() {
  auto listing = shell::shell_plugin::run("powershell", {std::string(LIST_RESTORE_POINTS_SCRIPT)});
  if (!listing)
    return std::unexpected(
        AppError::app_shell("Failed to execute PowerShell command", ErrorSource::text(listing.error())));

  // Only an elevated process may write under HKLM; without elevation this fails, and the
  // list is still worth answering.
  auto cooldown = shell::shell_plugin::run("powershell", {std::string(RESTORE_COOLDOWN_SCRIPT)});
  if (!cooldown)
    log::warn(LOG_TARGET, "Failed to change restore point cooldown: " + cooldown.error());
  else if (cooldown->code != 0)
    log::warn(LOG_TARGET, "Failed to change restore point cooldown: " + decoded(cooldown->stderr_text));

  if (listing->code != 0)
    return std::unexpected(AppError::owned_message("Failed to get restore points: " + decoded(listing->stderr_text)));
  auto points = parse_restore_points(listing->stdout_text);
  if (!points) return std::unexpected(AppError::json("Failed to parse JSON output", ErrorSource::text(points.error())));
  return std::move(*points);
}

}  // namespace mykestrix::system
