#pragma once
// DiskMetadataState: the application-wide cache of WMI disk drives and storage-inventory
// disks that the statistics merge into their disk records. Only refresh_disk_metadata
// changes it; statistics read it under the same lock.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/shell/task_runtime.h"
#include "wmi/wmi_info.h"

namespace mykestrix::hardware {

// A lock whose waiters are served in the order in which they asked.
class FairMutex {
 public:
  void lock();
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

struct DiskMetadata {
  std::vector<wmi::WmiDiskDrive> wmi_disks;
  std::vector<wmi::PhysicalDiskInfo> physical_disks;
  bool loaded = false;
};

class DiskMetadataState {
 public:
  // The guarded value, held while the guard lives.
  class Guard {
   public:
    explicit Guard(DiskMetadataState& state) : state_(state) { state_.lock_.lock(); }
    ~Guard() { state_.lock_.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    DiskMetadata& operator*() { return state_.value_; }
    DiskMetadata* operator->() { return &state_.value_; }

   private:
    DiskMetadataState& state_;
  };

  Guard lock() { return Guard(*this); }

 private:
  FairMutex lock_;
  DiskMetadata value_;
};

// The two inventories, each on the blocking pool; the command answers a failure's text.
AppResult<wmi::WmiHardwareInventory> run_wmi_hardware_inventory(shell::CommandTaskRuntime& runtime);
AppResult<std::vector<wmi::PhysicalDiskInfo>> run_storage_inventory(shell::CommandTaskRuntime& runtime);

// One refresh: under the lock, the hardware inventory's disks, then the storage inventory;
// a failed run keeps its list; `loaded` is set either way.
void refresh_disk_metadata_state(DiskMetadataState& state, shell::CommandTaskRuntime& runtime);

}  // namespace mykestrix::hardware
