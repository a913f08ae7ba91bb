#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/hwmon/collectors.h"

namespace mykestrix::hwmon {
namespace {

struct Vendor {
  long long id;
  int type;
  const char* name;
};

constexpr Vendor kVendors[] = {
    {0x10de, hardware_type::gpu_nvidia, "NVIDIA"},
    {0x1002, hardware_type::gpu_amd, "AMD Radeon"},
    {0x8086, hardware_type::gpu_intel, "Intel"},
};

bool is_card(const std::string& entry) {
  return entry.size() > 4 && entry.rfind("card", 0) == 0 &&
         std::all_of(entry.begin() + 4, entry.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void add_chip_readings(Hardware& node, const Chip& chip) {
  for (const auto* r : readings_of(chip, "temp")) {
    const char* name = r->label == "junction" ? "GPU Hot Spot" : r->label == "mem" ? "GPU Memory" : "GPU Core";
    node.add(name, sensor_type::temperature, r->value);
  }
  for (const auto* r : readings_of(chip, "fan")) {
    node.add(r->number <= 1 ? "GPU Fan" : "GPU Fan " + std::to_string(r->number), sensor_type::fan, r->value);
  }
  for (const auto* r : readings_of(chip, "pwm")) {
    if (r->number <= 1) node.add("GPU Fan", sensor_type::control, r->value);
  }
  for (const auto* r : readings_of(chip, "power")) {
    if (r->number <= 1) node.add("GPU Package", sensor_type::power, r->value);
  }
  for (const auto* r : readings_of(chip, "freq")) {
    node.add(r->label == "mclk" ? "GPU Memory" : "GPU Core", sensor_type::clock, r->value);
  }
  for (const auto* r : readings_of(chip, "in")) {
    const char* name = r->label == "vddnb" ? "GPU SoC" : r->label == "vddgfx" || r->number == 0 ? "GPU Core" : nullptr;
    if (name != nullptr) node.add(name, sensor_type::voltage, r->value);
  }
}

}  // namespace

std::vector<Hardware> collect_gpus(const sysfs::SysRoot& root, std::vector<Chip>& chips) {
  std::vector<Hardware> gpus;
  for (const auto& card : root.entries("/sys/class/drm")) {
    if (!is_card(card)) continue;
    const std::string dir = "/sys/class/drm/" + card + "/device";
    auto vendor_id = root.number(dir + "/vendor");
    if (!vendor_id) continue;
    const auto vendor =
        std::find_if(std::begin(kVendors), std::end(kVendors), [&](const Vendor& v) { return v.id == *vendor_id; });
    if (vendor == std::end(kVendors)) continue;
    Hardware node;
    node.type = vendor->type;
    char device_id[16];
    std::snprintf(device_id, sizeof device_id, "%04llX", root.number(dir + "/device").value_or(0) & 0xffff);
    node.name = root.text(dir + "/product_name").value_or(std::string(vendor->name) + " Graphics [" + device_id + "]");

    // amdgpu's own readings; the others only have their sensor chip or frequency files.
    if (auto busy = root.number(dir + "/gpu_busy_percent"))
      node.add("GPU Core", sensor_type::load, static_cast<double>(*busy));
    if (auto busy = root.number(dir + "/mem_busy_percent")) {
      node.add("GPU Memory Controller", sensor_type::load, static_cast<double>(*busy));
    }
    const auto vram_total = root.number(dir + "/mem_info_vram_total");
    const auto vram_used = root.number(dir + "/mem_info_vram_used");
    if (vram_total && vram_used) {
      constexpr double kMiB = 1048576.0;
      node.add("GPU Memory Total", sensor_type::small_data, static_cast<double>(*vram_total) / kMiB);
      node.add("GPU Memory Used", sensor_type::small_data, static_cast<double>(*vram_used) / kMiB);
      node.add("GPU Memory Free", sensor_type::small_data,
               static_cast<double>(std::max(0LL, *vram_total - *vram_used)) / kMiB);
    }
    if (auto mhz = root.number("/sys/class/drm/" + card + "/gt_cur_freq_mhz")) {
      node.add("GPU Core", sensor_type::clock, static_cast<double>(*mhz));
    }
    const auto device = root.resolved(dir);
    for (auto& chip : chips) {
      if (chip.used || device.empty() || chip.device != device) continue;
      chip.used = true;
      add_chip_readings(node, chip);
    }
    gpus.push_back(std::move(node));
  }
  return gpus;
}

}  // namespace mykestrix::hwmon
