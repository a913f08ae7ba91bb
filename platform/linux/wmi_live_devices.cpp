// The Plug and Play devices of this machine: the PCI and USB devices of /sys/bus, with
// Windows hardware IDs, names from the PCI ID list when the machine has one, and the bound
// kernel driver standing in for the signed driver. The display adapters among them are the
// video controllers.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/wmi_live.h"

namespace mykestrix::platform::wmi::live {
namespace {

using nlohmann::json;

struct Device {
  std::string name;
  std::string device_id;
  std::vector<std::string> hardware_ids;
  std::string manufacturer;
  std::string pnp_class;
  std::string class_guid;
  std::optional<std::string> driver;
  std::optional<std::string> driver_version;
  bool display = false;
  std::optional<long long> vram_bytes;
};

std::optional<unsigned> hex_number(const sysfs::SysRoot& root, const std::string& file) {
  const auto n = root.number(file);
  if (!n || *n < 0) return std::nullopt;
  return static_cast<unsigned>(*n);
}

// The name of the driver a device is bound to, from its driver link.
// The driver a device is bound to is the name its "driver" link leads to; the link's own text
// is enough, so a recorded tree need not hold the drivers' folders.
std::optional<std::string> bound_driver(const sysfs::SysRoot& root, const std::string& dir) {
  std::error_code ec;
  const auto target = std::filesystem::read_symlink(root.at(dir + "/driver"), ec);
  if (ec || target.filename().empty()) return std::nullopt;
  return target.filename().string();
}

// A kernel module's own version when it states one, else the kernel's release.
std::optional<std::string> driver_version(const sysfs::SysRoot& root, const std::optional<std::string>& driver) {
  if (!driver) return std::nullopt;
  std::string module = *driver;
  for (char& c : module) c = c == '-' ? '_' : c;
  if (auto v = root.text("/sys/module/" + module + "/version")) return v;
  return root.text("/proc/sys/kernel/osrelease");
}

// Names from the PCI ID list (pci.ids) when the machine carries one.
class PciNames {
 public:
  explicit PciNames(const sysfs::SysRoot& root) {
    for (const char* file : {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"}) {
      if (auto text = root.read(file)) {
        text_ = std::move(*text);
        break;
      }
    }
  }

  std::optional<std::string> vendor(unsigned vendor_id) const {
    const auto at = vendor_line(vendor_id);
    if (!at) return std::nullopt;
    return name_after(*at, 4);
  }

  std::optional<std::string> device(unsigned vendor_id, unsigned device_id) const {
    const auto at = vendor_line(vendor_id);
    if (!at) return std::nullopt;
    const std::string wanted = fmt::format("\t{:04x}  ", device_id);
    // The vendor's devices follow its line, one tab in; sub-entries have two; the block ends
    // at the next line that starts without a tab (comments and blank lines aside).
    for (std::size_t pos = text_.find('\n', *at); pos != std::string::npos && pos + 1 < text_.size();
         pos = text_.find('\n', pos + 1)) {
      const std::size_t line = pos + 1;
      const char first = text_[line];
      if (first == '#' || first == '\n') continue;
      if (first != '\t') return std::nullopt;
      if (text_.compare(line, wanted.size(), wanted) == 0) return name_after(line, wanted.size() - 2);
    }
    return std::nullopt;
  }

 private:
  std::optional<std::size_t> vendor_line(unsigned vendor_id) const {
    if (text_.empty()) return std::nullopt;
    const std::string wanted = fmt::format("\n{:04x}  ", vendor_id);
    const auto at = text_.find(wanted);
    if (at == std::string::npos) return std::nullopt;
    return at + 1;
  }
  std::string name_after(std::size_t line, std::size_t id_width) const {
    const std::size_t start = line + id_width + 2;
    const auto end = text_.find('\n', start);
    return text_.substr(start, (end == std::string::npos ? text_.size() : end) - start);
  }
  std::string text_;
};

// Vendors this layer names without a PCI ID list.
std::optional<std::string> known_vendor(unsigned vendor) {
  switch (vendor) {
    case 0x8086:
      return "Intel Corporation";
    case 0x10de:
      return "NVIDIA";
    case 0x1002:
      return "Advanced Micro Devices, Inc.";
    case 0x1022:
      return "Advanced Micro Devices, Inc.";
    case 0x10ec:
      return "Realtek";
    case 0x14e4:
      return "Broadcom";
    case 0x144d:
      return "Samsung Electronics Co Ltd";
    case 0x1af4:
    case 0x1b36:
      return "Red Hat, Inc.";
    case 0x1234:
      return "QEMU";
    case 0x15ad:
      return "VMware";
    case 0x80ee:
      return "Oracle Corporation";
    default:
      return std::nullopt;
  }
}

// Windows device classes by PCI base class: name and setup class GUID.
std::pair<std::string, std::string> pnp_class_of(unsigned pci_class) {
  const unsigned base = pci_class >> 16;
  const unsigned sub = (pci_class >> 8) & 0xFF;
  switch (base) {
    case 0x01:
      return sub == 0x08 || sub == 0x06 ? std::pair{"SCSIAdapter", "{4d36e97b-e325-11ce-bfc1-08002be10318}"}
                                        : std::pair{"HDC", "{4d36e96a-e325-11ce-bfc1-08002be10318}"};
    case 0x02:
      return {"Net", "{4d36e972-e325-11ce-bfc1-08002be10318}"};
    case 0x03:
      return {"Display", "{4d36e968-e325-11ce-bfc1-08002be10318}"};
    case 0x04:
      return {"MEDIA", "{4d36e96c-e325-11ce-bfc1-08002be10318}"};
    case 0x0C:
      if (sub == 0x03) return {"USB", "{36fc9e60-c465-11cf-8056-444553540000}"};
      break;
    default:
      break;
  }
  return {"System", "{4d36e97d-e325-11ce-bfc1-08002be10318}"};
}

// A device's generic name by its PCI class, used when no list names it.
std::string class_name(unsigned pci_class) {
  switch (pci_class >> 16) {
    case 0x01:
      return "Storage Controller";
    case 0x02:
      return "Network Controller";
    case 0x03:
      return "Display Adapter";
    case 0x04:
      return "Multimedia Controller";
    case 0x05:
      return "Memory Controller";
    case 0x06:
      return "Bridge";
    case 0x07:
      return "Communication Controller";
    case 0x08:
      return "System Peripheral";
    case 0x0C:
      return "Serial Bus Controller";
    default:
      return "Device";
  }
}

// Virtio devices (virtual machines), which no vendor list on a guest may name.
std::optional<std::string> virtio_name(unsigned vendor, unsigned device) {
  if (vendor != 0x1af4) return std::nullopt;
  switch (device) {
    case 0x1000:
    case 0x1041:
      return "Virtio network device";
    case 0x1001:
    case 0x1042:
      return "Virtio block device";
    case 0x1002:
    case 0x1045:
      return "Virtio memory balloon";
    case 0x1004:
    case 0x1048:
      return "Virtio SCSI";
    case 0x1005:
    case 0x1044:
      return "Virtio RNG";
    case 0x1050:
      return "Virtio GPU";
    case 0x1053:
      return "Virtio socket";
    default:
      return "Virtio device";
  }
}

std::vector<Device> pci_devices(const sysfs::SysRoot& root, const PciNames& names) {
  std::vector<Device> devices;
  for (const auto& address : root.entries("/sys/bus/pci/devices")) {
    const std::string dir = "/sys/bus/pci/devices/" + address;
    const auto vendor = hex_number(root, dir + "/vendor");
    const auto device = hex_number(root, dir + "/device");
    if (!vendor || !device) continue;
    const unsigned sub_vendor = hex_number(root, dir + "/subsystem_vendor").value_or(0);
    const unsigned sub_device = hex_number(root, dir + "/subsystem_device").value_or(0);
    const unsigned revision = hex_number(root, dir + "/revision").value_or(0);
    const unsigned pci_class = hex_number(root, dir + "/class").value_or(0);

    Device d;
    const std::string base = fmt::format("PCI\\VEN_{:04X}&DEV_{:04X}", *vendor, *device);
    const std::string subsys = fmt::format("{}&SUBSYS_{:04X}{:04X}", base, sub_device, sub_vendor);
    d.hardware_ids = {fmt::format("{}&REV_{:02X}", subsys, revision), subsys,
                      fmt::format("{}&CC_{:06X}", base, pci_class), fmt::format("{}&CC_{:04X}", base, pci_class >> 8)};
    // The instance part after the IDs: Windows's is opaque; the bus address keeps it unique.
    unsigned domain = 0, bus = 0, slot = 0, function = 0;
    std::sscanf(address.c_str(), "%x:%x:%x.%x", &domain, &bus, &slot, &function);
    d.device_id = fmt::format("{}\\3&{:04X}{:02X}&0&{:02X}", d.hardware_ids.front(), domain, bus, slot * 8 + function);
    d.manufacturer = names.vendor(*vendor)
                         .or_else([&] { return known_vendor(*vendor); })
                         .value_or(fmt::format("Vendor {:04X}", *vendor));
    d.name = names.device(*vendor, *device)
                 .or_else([&] { return virtio_name(*vendor, *device); })
                 .value_or(d.manufacturer + " " + class_name(pci_class));
    auto [pnp_class, guid] = pnp_class_of(pci_class);
    d.pnp_class = pnp_class;
    d.class_guid = guid;
    d.driver = bound_driver(root, dir);
    d.driver_version = driver_version(root, d.driver);
    d.display = (pci_class >> 16) == 0x03;
    if (d.display) {
      // Dedicated video memory, where the driver tells it (amdgpu, xe).
      for (const auto& card : root.entries(dir + "/drm")) {
        if (auto vram = root.number(dir + "/drm/" + card + "/device/mem_info_vram_total")) d.vram_bytes = vram;
      }
      if (auto vram = root.number(dir + "/mem_info_vram_total")) d.vram_bytes = vram;
    }
    devices.push_back(std::move(d));
  }
  return devices;
}

std::vector<Device> usb_devices(const sysfs::SysRoot& root) {
  std::vector<Device> devices;
  for (const auto& entry : root.entries("/sys/bus/usb/devices")) {
    const std::string dir = "/sys/bus/usb/devices/" + entry;
    // Interfaces ("1-2:1.0") carry no IDs of their own; devices and root hubs do.
    const auto vendor = root.text(dir + "/idVendor");
    const auto product = root.text(dir + "/idProduct");
    if (!vendor || !product || entry.find(':') != std::string::npos) continue;
    const auto to_upper = [](std::string s) {
      for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      return s;
    };
    Device d;
    const std::string base = "USB\\VID_" + to_upper(*vendor) + "&PID_" + to_upper(*product);
    const auto revision = root.text(dir + "/bcdDevice");
    d.hardware_ids = {revision ? base + "&REV_" + to_upper(*revision) : base, base};
    if (!revision) d.hardware_ids.pop_back();
    d.device_id = base + "\\" + root.text(dir + "/serial").value_or("5&0&0&" + entry);
    d.manufacturer = root.text(dir + "/manufacturer").value_or("(Standard USB Host Controller)");
    d.name = root.text(dir + "/product").value_or("USB Composite Device");
    d.pnp_class = "USB";
    d.class_guid = "{36fc9e60-c465-11cf-8056-444553540000}";
    // The device's own driver is the generic "usb"; the first interface's names the function.
    d.driver = bound_driver(root, dir + "/" + entry + ":1.0").or_else([&] { return bound_driver(root, dir); });
    d.driver_version = driver_version(root, d.driver);
    devices.push_back(std::move(d));
  }
  return devices;
}

std::vector<Device> all_devices(const sysfs::SysRoot& root) {
  auto devices = pci_devices(root, PciNames(root));
  for (auto& d : usb_devices(root)) devices.push_back(std::move(d));
  return devices;
}

}  // namespace

json pnp_entities(const sysfs::SysRoot& root) {
  json instances = json::array();
  for (const Device& d : all_devices(root)) {
    // A device no driver has taken is the one Windows marks with problem 28 (no driver).
    instances.push_back({{"Name", d.name},
                         {"DeviceID", d.device_id},
                         {"HardwareID", d.hardware_ids},
                         {"Manufacturer", d.manufacturer},
                         {"ClassGuid", d.class_guid},
                         {"Status", d.driver ? "OK" : "Error"},
                         {"ConfigManagerErrorCode", d.driver ? 0 : 28},
                         {"PNPClass", d.pnp_class},
                         {"Present", true},
                         {"Service", d.driver ? json(*d.driver) : json(nullptr)}});
  }
  return {{"properties",
           {{"Name", "string"},
            {"DeviceID", "string"},
            {"HardwareID", "string[]"},
            {"Manufacturer", "string"},
            {"ClassGuid", "string"},
            {"Status", "string"},
            {"ConfigManagerErrorCode", "uint32"},
            {"PNPClass", "string"},
            {"Present", "boolean"},
            {"Service", "string"}}},
          {"instances", instances}};
}

json pnp_signed_drivers(const sysfs::SysRoot& root) {
  json instances = json::array();
  for (const Device& d : all_devices(root)) {
    if (!d.driver) continue;
    std::string device_class = d.pnp_class;
    for (char& c : device_class) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    // The kernel keeps no driver date; the provider is the kernel that ships the driver.
    // Windows's Description is the device's description, which is what the name here is;
    // HardwareID is the first (most specific) of the device's hardware IDs.
    instances.push_back({{"ClassGuid", d.class_guid},
                         {"Description", d.name},
                         {"HardwareID", d.hardware_ids.empty() ? json(nullptr) : json(d.hardware_ids.front())},
                         {"DeviceID", d.device_id},
                         {"DriverVersion", d.driver_version ? json(*d.driver_version) : json(nullptr)},
                         {"DriverDate", nullptr},
                         {"DriverProviderName", "Linux"},
                         {"DeviceName", d.name},
                         {"Manufacturer", d.manufacturer},
                         {"DeviceClass", device_class},
                         {"InfName", *d.driver},
                         {"IsSigned", true}});
  }
  return {{"properties",
           {{"ClassGuid", "string"},
            {"Description", "string"},
            {"HardwareID", "string"},
            {"DeviceID", "string"},
            {"DriverVersion", "string"},
            {"DriverDate", "datetime"},
            {"DriverProviderName", "string"},
            {"DeviceName", "string"},
            {"Manufacturer", "string"},
            {"DeviceClass", "string"},
            {"InfName", "string"},
            {"IsSigned", "boolean"}}},
          {"instances", instances}};
}

json video_controllers(const sysfs::SysRoot& root) {
  json instances = json::array();
  for (const Device& d : pci_devices(root, PciNames(root))) {
    if (!d.display) continue;
    // AdapterRAM is 32 bits wide in WMI: larger memories read as its largest value.
    json ram = d.vram_bytes ? json(std::min<long long>(*d.vram_bytes, 0xFFFFFFFFLL)) : json(nullptr);
    instances.push_back({{"Name", d.name},
                         {"AdapterRAM", ram},
                         {"DriverVersion", d.driver_version ? json(*d.driver_version) : json(nullptr)},
                         {"VideoProcessor", d.name},
                         {"PNPDeviceID", d.device_id}});
  }
  return {{"properties",
           {{"Name", "string"},
            {"AdapterRAM", "uint32"},
            {"DriverVersion", "string"},
            {"VideoProcessor", "string"},
            {"PNPDeviceID", "string"}}},
          {"instances", instances}};
}

}  // namespace mykestrix::platform::wmi::live
