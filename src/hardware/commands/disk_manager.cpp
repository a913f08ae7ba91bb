#include "hardware/commands/disk_manager.h"

#include "runtime/blocking.h"

namespace mykestrix::hardware {

void FairMutex::lock() {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  turn_.wait(guard, [&] { return serving_ == ticket; });
}

void FairMutex::unlock() {
  {
    std::lock_guard guard(mutex_);
    ++serving_;
  }
  turn_.notify_all();
}

AppResult<wmi::WmiHardwareInventory> run_wmi_hardware_inventory(shell::CommandTaskRuntime& runtime) {
  return runtime::run_blocking(runtime, "WMI hardware inventory", [] { return wmi::query_wmi_hardware_inventory(); });
}

AppResult<std::vector<wmi::PhysicalDiskInfo>> run_storage_inventory(shell::CommandTaskRuntime& runtime) {
  return runtime::run_blocking(runtime, "storage inventory", [] { return wmi::query_storage_inventory(); });
}

void refresh_disk_metadata_state(DiskMetadataState& state, shell::CommandTaskRuntime& runtime) {
  auto guard = state.lock();
  if (auto inventory = run_wmi_hardware_inventory(runtime)) guard->wmi_disks = std::move(inventory->disks);
  if (auto disks = run_storage_inventory(runtime)) guard->physical_disks = std::move(*disks);
  guard->loaded = true;
}

}  // namespace mykestrix::hardware
