#include "system/process/process_list.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>

#include "json/utf8.h"
#include "system/process/icon_data_url.h"

namespace mykestrix::system {

namespace {

bool is_helper(const platform::ProcessRecord& record) {
  std::string_view name = record.name;
  if (name.ends_with(".exe")) name.remove_suffix(4);
  return name == "mykestrix-service";
}

// A 32-bit figure written with its own shortest digits (12.5, not 12.5000000001).
nlohmann::ordered_json float_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof(text), value);
  if (ec != std::errc()) return nullptr;
  double widened = 0;
  std::from_chars(text, end, widened);
  return widened;
}

template <class T>
nlohmann::ordered_json optional_json(const std::optional<T>& value) {
  if (!value) return nullptr;
  return *value;
}

}  // namespace

std::string status_text(platform::ProcessState state) {
  switch (state) {
    case platform::ProcessState::Idle:
      return "Idle";
    case platform::ProcessState::Running:
      return "Running";
    case platform::ProcessState::Sleeping:
      return "Sleeping";
    case platform::ProcessState::Stopped:
      return "Stopped";
    case platform::ProcessState::Zombie:
      return "Zombie";
    case platform::ProcessState::Other:
      break;
  }
  return "Unknown";
}

ProcessInfo process_info(const platform::ProcessRecord& record, float cpu_usage) {
  ProcessInfo info;
  info.pid = record.pid;
  info.name = json::decode_utf8_lossy(record.name);
  info.cpu_usage = cpu_usage;
  info.memory_usage = record.working_set;
  info.status = status_text(record.state);
  info.user = record.user_sid;
  info.start_time = record.start_time;
  info.parent_pid = record.parent_pid;
  info.cmd.reserve(record.cmd.size());
  for (const auto& arg : record.cmd) info.cmd.push_back(json::decode_utf8_lossy(arg));
  if (is_helper(record)) {
    for (std::size_t i = 0; i + 1 < info.cmd.size(); ++i)
      if (info.cmd[i] == "--token") info.cmd[i + 1] = "[redacted]";
  }
  if (record.exe_path) {
    info.exe_path = json::decode_utf8_lossy(*record.exe_path);
    info.icon = extract_icon_data_url(*info.exe_path);
  }
  return info;
}

std::vector<ProcessInfo> collect_process_list(const platform::ProcessSnapshot& snapshot, float cpu_count) {
  std::vector<ProcessInfo> list;
  list.reserve(snapshot.processes().size());
  for (const auto& record : snapshot.processes()) list.push_back(process_info(record, record.cpu_usage / cpu_count));
  return list;
}

void sort_by_cpu(std::vector<ProcessInfo>& processes) {
  // NaN compares false with everything, which would break the ordering: rank it last.
  std::stable_sort(processes.begin(), processes.end(), [](const ProcessInfo& a, const ProcessInfo& b) {
    if (std::isnan(a.cpu_usage)) return false;
    if (std::isnan(b.cpu_usage)) return true;
    return a.cpu_usage > b.cpu_usage;
  });
}

nlohmann::ordered_json to_json(const ProcessInfo& info) {
  return {{"pid", info.pid},
          {"name", info.name},
          {"cpu_usage", float_json(info.cpu_usage)},
          {"memory_usage", info.memory_usage},
          {"status", info.status},
          {"user", optional_json(info.user)},
          {"start_time", info.start_time},
          {"parent_pid", optional_json(info.parent_pid)},
          {"cmd", info.cmd},
          {"exe_path", optional_json(info.exe_path)},
          {"icon", optional_json(info.icon)}};
}

nlohmann::ordered_json to_json(const ProcessListResponse& list) {
  auto processes = nlohmann::ordered_json::array();
  for (const auto& p : list.processes) processes.push_back(to_json(p));
  return {{"total_processes", list.total_processes},
          {"total_threads", list.total_threads},
          {"processes", std::move(processes)}};
}

ProcessListResponse list_processes_with_usage(unsigned pause_ms) {
  platform::ProcessSnapshot snapshot;
  snapshot.refresh_all();
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  snapshot.refresh_all();
  const auto cpu_count = static_cast<float>(platform::logical_cpu_count());
  ProcessListResponse response;
  response.processes = collect_process_list(snapshot, cpu_count);
  sort_by_cpu(response.processes);
  response.total_processes = response.processes.size();
  response.total_threads = snapshot.processes().size();
  return response;
}

}  // namespace mykestrix::system
