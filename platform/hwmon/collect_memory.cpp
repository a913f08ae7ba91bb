#include <algorithm>
#include <map>
#include <string>

#include "platform/hwmon/collectors.h"

namespace mykestrix::hwmon {
namespace {

// The kB values of /proc/meminfo by name.
std::map<std::string, double> meminfo(const sysfs::SysRoot& root) {
  std::map<std::string, double> values;
  const std::string text = root.read("/proc/meminfo").value_or("");
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto end = text.find('\n', pos);
    std::string_view line(text.data() + pos, (end == std::string::npos ? text.size() : end) - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto words = sysfs::split_words(line.substr(colon + 1));
    if (words.empty()) continue;
    if (auto v = sysfs::to_integer(words[0])) values[std::string(line.substr(0, colon))] = static_cast<double>(*v);
  }
  return values;
}

double percent(double part, double whole) { return whole > 0 ? std::clamp(part / whole * 100.0, 0.0, 100.0) : 0; }

// Memory modules as the kernel's error-detection driver lists them.
std::vector<Hardware> modules(const sysfs::SysRoot& root) {
  std::vector<Hardware> dimms;
  for (const auto& mc : root.entries("/sys/devices/system/edac/mc")) {
    if (mc.rfind("mc", 0) != 0) continue;
    const std::string mc_dir = "/sys/devices/system/edac/mc/" + mc;
    for (const auto& entry : root.entries(mc_dir)) {
      if (entry.rfind("dimm", 0) != 0 && entry.rfind("rank", 0) != 0) continue;
      const std::string dir = mc_dir + "/" + entry;
      auto size_mb = root.number(dir + "/size");
      if (!size_mb || *size_mb <= 0) continue;
      Hardware dimm;
      dimm.type = hardware_type::memory;
      dimm.name = root.text(dir + "/dimm_label").value_or("DIMM #" + std::to_string(dimms.size() + 1));
      dimm.add("Capacity", sensor_type::data, static_cast<double>(*size_mb) * 1048576.0);
      dimms.push_back(std::move(dimm));
    }
  }
  return dimms;
}

}  // namespace

std::vector<Hardware> collect_memory(const sysfs::SysRoot& root) {
  const auto info = meminfo(root);
  if (!info.contains("MemTotal")) return {};
  const double kib = 1024.0;
  const double total = info.at("MemTotal") * kib;
  const double available = (info.contains("MemAvailable") ? info.at("MemAvailable")
                            : info.contains("MemFree")    ? info.at("MemFree")
                                                          : 0) *
                           kib;
  const double used = std::max(0.0, total - available);
  const double swap_total = (info.contains("SwapTotal") ? info.at("SwapTotal") : 0) * kib;
  const double swap_free = (info.contains("SwapFree") ? info.at("SwapFree") : 0) * kib;
  // Windows' virtual memory is the commit space: memory plus the page file.
  const double virtual_total = total + swap_total;
  const double virtual_used = used + std::max(0.0, swap_total - swap_free);

  Hardware node;
  node.type = hardware_type::memory;
  node.name = "Generic Memory";
  node.add("Memory Used", sensor_type::data, used);
  node.add("Memory Available", sensor_type::data, available);
  node.add("Memory", sensor_type::load, percent(used, total));
  node.add("Virtual Memory Used", sensor_type::data, virtual_used);
  node.add("Virtual Memory Available", sensor_type::data, std::max(0.0, virtual_total - virtual_used));
  node.add("Virtual Memory", sensor_type::load, percent(virtual_used, virtual_total));
  node.sub_hardware = modules(root);
  return {std::move(node)};
}

}  // namespace mykestrix::hwmon
