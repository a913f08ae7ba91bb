#include "hardware/commands/statistics_commands.h"

#include "commands/answer.h"
#include "hardware/commands/disk_manager.h"
#include "hardware/stats_builder.h"
#include "hardware/system_stats_json.h"
#include "platform/log/log.h"
#include "privileged/client/helper_answers.h"
#include "privileged/client/manager.h"
#include "privileged/client/reply_checks.h"
#include "text/unicode.h"

namespace mykestrix::hardware {
namespace {

using privileged::PrivilegedHelperManager;

constexpr std::string_view LOG_TARGET = "mykestrix_lib::hardware";

void remove_all(std::string& text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) text.erase(at, word.size());
}

bool keys_match(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  return a == b || a.find(b) != std::string::npos || b.find(a) != std::string::npos;
}

// The report text from the helper, started first when no session exists.
privileged::HelperResult<std::string> fetch_report(PrivilegedHelperManager& helper) {
  auto reply = privileged::request_with_auto_start(
      helper, privileged::PrivilegedRequest{privileged::request::GetRawHardwareReport{}});
  if (!reply) return std::unexpected(privileged::HelperCallError{std::move(reply.error())});
  return privileged::expect_text_response(*reply);
}

std::shared_ptr<PrivilegedHelperManager> take_helper(const shell::Invoke& call) {
  return commands::take_state<PrivilegedHelperManager>(call, "helper", "PrivilegedHelperManager");
}

void get_raw_hardware_report(shell::Invoke& call) {
  auto helper = take_helper(call);
  if (!helper) return;
  auto report = fetch_report(*helper);
  if (!report) return privileged::reject(call, report.error());
  call.resolve(*report);
}

void get_system_stats(shell::Invoke& call) {
  auto disk_state = commands::take_state<DiskMetadataState>(call, "diskState", "DiskMetadataState");
  if (!disk_state) return;
  auto helper = take_helper(call);
  if (!helper) return;
  auto report = fetch_report(*helper);
  if (!report) return privileged::reject(call, report.error());
  SystemStats stats = new_system_stats();
  build_system_stats(stats, *report, [](std::string_view line) { log::error(LOG_TARGET, line); });
  {
    auto guard = disk_state->lock();
    if (guard->loaded && !stats.disks.empty() && !guard->wmi_disks.empty()) {
      merge_disk_metadata(stats.disks, guard->wmi_disks, guard->physical_disks);
    }
  }
  call.resolve(system_stats_answer(stats));
}

void refresh_disk_metadata(shell::Invoke& call) {
  auto state = commands::take_state<DiskMetadataState>(call, "state", "DiskMetadataState");
  if (!state) return;
  refresh_disk_metadata_state(*state, call.app.runtime());
  call.resolve(nullptr);
}

void get_wmic_info(shell::Invoke& call) {
  auto inventory = run_wmi_hardware_inventory(call.app.runtime());
  if (!inventory) {
    call.reject(inventory.error().to_string());
    return;
  }
  call.resolve(nlohmann::ordered_json::parse(wmi::write_wmi_hardware_inventory(*inventory)));
}

void get_storage_info(shell::Invoke& call) {
  auto disks = run_storage_inventory(call.app.runtime());
  if (!disks) {
    call.reject(disks.error().to_string());
    return;
  }
  call.resolve(nlohmann::ordered_json::parse(wmi::write_storage_info(*disks)));
}

}  // namespace

std::string normalize_disk_name(std::string_view name) {
  std::string key = text::to_lower(name);
  remove_all(key, "scsi");
  remove_all(key, "disk");
  remove_all(key, "device");
  return std::string(text::trim(key));
}

void merge_disk_metadata(std::vector<DiskStats>& disks, const std::vector<wmi::WmiDiskDrive>& wmi_disks,
                         const std::vector<wmi::PhysicalDiskInfo>& physical_disks) {
  for (DiskStats& disk : disks) {
    const std::string key = normalize_disk_name(disk.name);
    const wmi::WmiDiskDrive* row = nullptr;
    for (const auto& candidate : wmi_disks) {
      if (candidate.Model && keys_match(key, normalize_disk_name(*candidate.Model))) {
        row = &candidate;
        break;
      }
    }
    if (!row) continue;
    disk.wmi_model = row->Model;
    disk.interface_type = row->InterfaceType;
    disk.media_type = row->MediaType;
    disk.firmware_revision = row->FirmwareRevision;
    disk.size = row->Size ? std::optional<std::int64_t>(static_cast<std::int64_t>(*row->Size)) : std::nullopt;
    for (const auto& physical : physical_disks) {
      if (!keys_match(key, normalize_disk_name(physical.model))) continue;
      if (!physical.operational_status.empty()) disk.operational_status = physical.operational_status;
      if (!physical.health_status.empty()) disk.health_status = physical.health_status;
      if (!physical.bus_type.empty()) disk.bus_type = physical.bus_type;
      if (!physical.firmware_version.empty()) disk.firmware_revision = physical.firmware_version;
      break;
    }
  }
}

shell::ShellResult register_statistics_commands(commands::CommandRegistry& registry) {
  registry.add_state([](const shell::App& app) { app.manage(std::make_shared<DiskMetadataState>()); });
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"get_system_stats", Mode::Async, get_system_stats},
      {"get_raw_hardware_report", Mode::Async, get_raw_hardware_report},
      {"refresh_disk_metadata", Mode::Async, refresh_disk_metadata},
      {"get_wmic_info", Mode::Async, get_wmic_info},
      {"get_storage_info", Mode::Async, get_storage_info},
  };
  return registry.add(table);
}

}  // namespace mykestrix::hardware
