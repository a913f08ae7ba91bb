#pragma once
// The process list as the process manager page reads it: one record per process of a
// snapshot, with its icon, sorted by CPU use.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process_info.h"

namespace mykestrix::system {

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::string name;
  float cpu_usage = 0;
  std::uint64_t memory_usage = 0;
  std::string status;
  std::optional<std::string> user;
  std::uint64_t start_time = 0;
  std::optional<std::uint32_t> parent_pid;
  std::vector<std::string> cmd;
  std::optional<std::string> exe_path;
  std::optional<std::string> icon;
};

struct ProcessListResponse {
  std::uint64_t total_processes = 0;
  std::uint64_t total_threads = 0;  // the number of processes of the snapshot, as the page reads it
  std::vector<ProcessInfo> processes;
};

// "Idle", "Running", "Sleeping", "Stopped", "Zombie" or "Unknown".
std::string status_text(platform::ProcessState state);

// One record; the helper's token argument is shown as "[redacted]", since every user may
// read command lines.
ProcessInfo process_info(const platform::ProcessRecord& record, float cpu_usage);

// Every process of the snapshot in its order, CPU use divided by `cpu_count` (100 means the
// whole machine), icons from the cache.
std::vector<ProcessInfo> collect_process_list(const platform::ProcessSnapshot& snapshot, float cpu_count);

// Highest CPU use first; ties and NaN keep their order, NaN after every number.
void sort_by_cpu(std::vector<ProcessInfo>& processes);

nlohmann::ordered_json to_json(const ProcessInfo& info);
nlohmann::ordered_json to_json(const ProcessListResponse& list);

// Two refreshes 200 ms apart (`pause_ms`), then the collected and sorted list. Blocks.
ProcessListResponse list_processes_with_usage(unsigned pause_ms = 200);

}  // namespace mykestrix::system
