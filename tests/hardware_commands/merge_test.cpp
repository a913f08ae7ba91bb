#include <gtest/gtest.h>

#include "hardware/commands/statistics_commands.h"

namespace mykestrix::hardware {
namespace {

DiskStats disk(std::string name) {
  DiskStats d;
  d.name = std::move(name);
  return d;
}

wmi::WmiDiskDrive drive(std::optional<std::string> model, std::optional<std::string> interface = "SCSI") {
  wmi::WmiDiskDrive d;
  d.Model = std::move(model);
  d.InterfaceType = std::move(interface);
  d.MediaType = "Fixed hard disk media";
  d.FirmwareRevision = "WMI-FW";
  d.Size = 512110190592;
  return d;
}

wmi::PhysicalDiskInfo physical(std::string model, std::string health = "Healthy") {
  wmi::PhysicalDiskInfo p;
  p.model = std::move(model);
  p.operational_status = "OK";
  p.health_status = std::move(health);
  p.bus_type = "NVMe";
  p.firmware_version = "STORAGE-FW";
  return p;
}

TEST(DiskNameKey, Table) {
  struct Case {
    const char* name;
    const char* key;
  };
  for (const Case c : {Case{"  NVMe X100 ", "nvme x100"}, Case{"SCSI Disk Device", ""}, Case{"Disk", ""},
                       Case{"Samsung SSD 980 SCSI Disk Device", "samsung ssd 980"},
                       Case{"DISKdevice\u00a0KIOXIA", "kioxia"}, Case{"X100-512G", "x100-512g"}}) {
    EXPECT_EQ(normalize_disk_name(c.name), c.key) << c.name;
  }
}

TEST(DiskMetadataMerge, MatchingRules) {
  struct Case {
    std::string disk_name;
    std::optional<std::string> model;
    bool merged;
  };
  const Case cases[] = {
      {"NVMe X100", "X100-512G", false},  // neither key contains the other
      {"X100", "x100-512g", true},        // the model's key contains the disk's
      {" samsung ssd ", "Samsung SSD", true},
      {"Disk", "Disk", false},  // empty keys match nothing
      {"Samsung SSD", "SCSI Disk Device", false},
      {"Samsung SSD", std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::vector<DiskStats> disks{disk(c.disk_name)};
    merge_disk_metadata(disks, {drive(c.model)}, {});
    EXPECT_EQ(disks[0].wmi_model.has_value(), c.merged) << c.disk_name;
    EXPECT_EQ(disks[0].size.has_value(), c.merged) << c.disk_name;
  }
}

TEST(DiskMetadataMerge, FirstMatchesWinAndStorageFieldsNeedAWmiMatch) {
  std::vector<DiskStats> disks{disk("KIOXIA XG8"), disk("Unmatched")};
  auto second = drive("KIOXIA XG8 1TB", "NVMe");
  merge_disk_metadata(disks, {drive("kioxia xg8"), second},
                      {physical("Unmatched"), physical("KIOXIA XG8", ""), physical("KIOXIA XG8", "Warning")});
  const DiskStats& d = disks[0];
  EXPECT_EQ(d.wmi_model, "kioxia xg8");
  EXPECT_EQ(d.interface_type, "SCSI");
  EXPECT_EQ(d.size, 512110190592);
  EXPECT_EQ(d.operational_status, "OK");
  EXPECT_EQ(d.health_status, std::nullopt);  // the first matching entry's empty text is not copied
  EXPECT_EQ(d.bus_type, "NVMe");
  EXPECT_EQ(d.firmware_revision, "STORAGE-FW");
  EXPECT_EQ(disks[1].wmi_model, std::nullopt);  // no WMI row: storage rows are not looked at
  EXPECT_EQ(disks[1].operational_status, std::nullopt);
}

}  // namespace
}  // namespace mykestrix::hardware
