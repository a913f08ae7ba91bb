#pragma once
// Process information: a snapshot of the machine's processes with their CPU use, memory,
// owner, command line and executable, refreshed on demand (as the system-information
// libraries of Windows programs offer it).
//
// CPU use is in percent of one logical CPU (100: one CPU fully busy), measured between the
// last two refreshes of that process in this snapshot; a process seen for the first time
// reads 0.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace mykestrix::platform {

enum class ProcessState { Idle, Running, Sleeping, Stopped, Zombie, Other };

struct ProcessRecord {
  std::uint32_t pid = 0;
  std::string name;  // the executable's file name, else the kernel's short name
  std::optional<std::uint32_t> parent_pid;
  std::optional<std::string> exe_path;  // none when the process cannot be opened
  std::vector<std::string> cmd;         // empty when there is none (kernel threads)
  std::optional<std::string> user_sid;
  std::uint64_t working_set = 0;  // bytes
  std::uint64_t start_time = 0;   // seconds since 1970-01-01 UTC; 0 when unknown
  float cpu_usage = 0;            // percent of one logical CPU
  // Running for every process where the system keeps no state of its processes.
  ProcessState state = ProcessState::Other;
};

class ProcessSnapshot {
 public:
  // Reads every process again; processes that ended leave the snapshot.
  void refresh_all();
  // Reads only these processes; an ID without a process leaves the snapshot.
  void refresh(std::span<const std::uint32_t> pids);

  // Ascending by ID.
  const std::vector<ProcessRecord>& processes() const { return records_; }
  const ProcessRecord* find(std::uint32_t pid) const;

 private:
  struct CpuSample {
    std::uint64_t ticks = 0;  // user + system time of the process
    double at = 0;            // monotonic seconds
  };
  std::vector<ProcessRecord> records_;
  std::unordered_map<std::uint32_t, CpuSample> samples_;
};

// The number of logical CPUs this process may run on (at least 1).
unsigned logical_cpu_count();

}  // namespace mykestrix::platform
