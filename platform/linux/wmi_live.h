#pragma once
// The WMI classes this machine answers from its own hardware when the profile holds no file
// for them: the processor, the computer, its firmware and memory, the disks, and the PCI and
// USB devices with their drivers, read from /proc, /sys and the DMI files below the
// profile's system root. Each class comes in the shape of a profile class file
// ({"properties": …, "instances": […]}), so one query path serves both.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/linux/sysfs/sysfs.h"

namespace mykestrix::platform::wmi::live {

// Whether the namespace holds classes answered from the machine (ROOT\CIMV2 and the
// storage namespace), so it exists even when the profile has no folder for it.
bool answers_namespace(std::string_view wmi_namespace);

// The class as read from the machine, or nothing when the machine does not answer it.
std::optional<nlohmann::json> class_data(std::string_view wmi_namespace, std::string_view class_name,
                                         const sysfs::SysRoot& root);

// One builder per group of classes; each answers the whole class document.
nlohmann::json processors(const sysfs::SysRoot& root);
nlohmann::json computer_system(const sysfs::SysRoot& root);
nlohmann::json bios(const sysfs::SysRoot& root);
nlohmann::json physical_memory(const sysfs::SysRoot& root);
nlohmann::json disk_drives(const sysfs::SysRoot& root);
nlohmann::json storage_physical_disks(const sysfs::SysRoot& root);
nlohmann::json storage_disks(const sysfs::SysRoot& root);
nlohmann::json pnp_entities(const sysfs::SysRoot& root);
nlohmann::json pnp_signed_drivers(const sysfs::SysRoot& root);
nlohmann::json video_controllers(const sysfs::SysRoot& root);

}  // namespace mykestrix::platform::wmi::live
