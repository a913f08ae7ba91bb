#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/hwmon/collectors.h"

namespace mykestrix::hwmon {
namespace {

struct Logical {
  int number = 0;
  int package = 0;
  int core_id = 0;
  double mhz = 0;  // from /proc/cpuinfo; cpufreq wins when present
};

struct CpuInfo {
  std::string vendor;
  std::map<int, std::string> model_by_package;
  std::map<int, Logical> by_number;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

CpuInfo read_cpuinfo(const sysfs::SysRoot& root) {
  CpuInfo info;
  const std::string text = root.read("/proc/cpuinfo").value_or("");
  std::optional<Logical> current;
  std::string model;
  auto finish = [&] {
    if (!current) return;
    info.by_number[current->number] = *current;
    if (!model.empty()) info.model_by_package.try_emplace(current->package, model);
  };
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const auto end = text.find('\n', pos);
    std::string_view line(text.data() + pos, (end == std::string::npos ? text.size() : end) - pos);
    pos = end == std::string::npos ? text.size() + 1 : end + 1;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const auto key = trim(line.substr(0, colon));
    const auto value = trim(line.substr(colon + 1));
    if (key == "processor") {
      finish();
      current = Logical{};
      model.clear();
      current->number = static_cast<int>(sysfs::to_integer(value).value_or(0));
      current->core_id = current->number;
    } else if (!current) {
      continue;
    } else if (key == "vendor_id" && info.vendor.empty()) {
      info.vendor = std::string(value);
    } else if (key == "model name") {
      model = std::string(value);
    } else if (key == "physical id") {
      current->package = static_cast<int>(sysfs::to_integer(value).value_or(0));
    } else if (key == "core id") {
      current->core_id = static_cast<int>(sysfs::to_integer(value).value_or(current->number));
    } else if (key == "cpu MHz") {
      current->mhz = std::strtod(std::string(value).c_str(), nullptr);
    }
  }
  finish();
  return info;
}

// The logical processors in the kernel's view, with sysfs topology over /proc/cpuinfo's.
std::vector<Logical> logical_cpus(const sysfs::SysRoot& root, const CpuInfo& info) {
  std::vector<Logical> cpus;
  for (const auto& entry : root.entries("/sys/devices/system/cpu")) {
    if (entry.size() < 4 || entry.compare(0, 3, "cpu") != 0) continue;
    auto number = sysfs::to_integer(std::string_view(entry).substr(3));
    if (!number) continue;
    const std::string dir = "/sys/devices/system/cpu/" + entry;
    if (root.number(dir + "/online").value_or(1) == 0) continue;
    Logical l;
    l.number = static_cast<int>(*number);
    if (auto known = info.by_number.find(l.number); known != info.by_number.end()) l = known->second;
    l.package = static_cast<int>(root.fixed_number(dir + "/topology/physical_package_id").value_or(l.package));
    l.core_id = static_cast<int>(root.fixed_number(dir + "/topology/core_id").value_or(l.core_id));
    if (auto khz = root.number(dir + "/cpufreq/scaling_cur_freq")) l.mhz = static_cast<double>(*khz) / 1000.0;
    cpus.push_back(l);
  }
  if (cpus.empty()) {
    for (const auto& [n, l] : info.by_number) cpus.push_back(l);
  }
  std::sort(cpus.begin(), cpus.end(), [](const Logical& a, const Logical& b) { return a.number < b.number; });
  return cpus;
}

struct Core {
  int core_id = 0;
  std::vector<int> threads;  // logical cpu numbers
  double mhz = 0;
  std::string label;  // "CPU Core #1", "Core #1", "P-Core #1", "E-Core #1"
};

struct Package {
  int id = 0;
  std::vector<Core> cores;
};

// Busy share of one /proc/stat line since the previous update, in percent.
std::map<std::string, double> stat_loads(const sysfs::SysRoot& root, CounterDeltas& counters) {
  std::map<std::string, double> loads;
  const std::string text = root.read("/proc/stat").value_or("");
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto end = text.find('\n', pos);
    std::string_view line(text.data() + pos, (end == std::string::npos ? text.size() : end) - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (line.size() < 3 || line.compare(0, 3, "cpu") != 0) continue;
    auto words = sysfs::split_words(line);
    if (words.size() < 5) continue;
    double total = 0;
    double idle = 0;
    // user nice system idle iowait irq softirq steal (guest time is already in user).
    for (std::size_t i = 1; i < words.size() && i <= 8; ++i) {
      const double v = static_cast<double>(sysfs::to_integer(words[i]).value_or(0));
      total += v;
      if (i == 4 || i == 5) idle += v;
    }
    const std::string key(words[0]);
    const double total_delta = counters.delta("stat/" + key + "/total", total);
    const double idle_delta = counters.delta("stat/" + key + "/idle", idle);
    double load = total_delta > 0 ? (total_delta - idle_delta) / total_delta * 100.0 : 0.0;
    loads[key] = std::clamp(load, 0.0, 100.0);
  }
  return loads;
}

std::vector<Package> group_packages(const sysfs::SysRoot& root, const std::vector<Logical>& cpus, bool amd) {
  const auto p_list = sysfs::parse_cpu_list(root.fixed_text("/sys/devices/cpu_core/cpus").value_or(""));
  const auto e_list = sysfs::parse_cpu_list(root.fixed_text("/sys/devices/cpu_atom/cpus").value_or(""));
  const std::set<int> p_cpus(p_list.begin(), p_list.end());
  const std::set<int> e_cpus(e_list.begin(), e_list.end());
  const bool hybrid = !p_cpus.empty() && !e_cpus.empty();

  std::map<int, std::map<int, Core>> grouped;
  for (const auto& l : cpus) {
    Core& core = grouped[l.package][l.core_id];
    core.core_id = l.core_id;
    if (core.threads.empty()) core.mhz = l.mhz;
    core.threads.push_back(l.number);
  }
  std::vector<Package> packages;
  for (auto& [id, cores] : grouped) {
    Package pkg;
    pkg.id = id;
    int plain = 0;
    int performance = 0;
    int efficient = 0;
    // Performance cores come first, as the library numbers them.
    std::vector<Core> ordered;
    for (auto& [core_id, core] : cores) ordered.push_back(core);
    if (hybrid) {
      std::stable_partition(ordered.begin(), ordered.end(),
                            [&](const Core& c) { return !e_cpus.contains(c.threads.front()); });
    }
    for (auto& core : ordered) {
      if (hybrid && e_cpus.contains(core.threads.front())) {
        core.label = "E-Core #" + std::to_string(++efficient);
      } else if (hybrid) {
        core.label = "P-Core #" + std::to_string(++performance);
      } else {
        core.label = (amd ? "Core #" : "CPU Core #") + std::to_string(++plain);
      }
      pkg.cores.push_back(core);
    }
    packages.push_back(std::move(pkg));
  }
  return packages;
}

// Package temperature, per-core temperatures and AMD die temperatures from the CPU chips.
void add_temperatures(Hardware& node, const Package& pkg, std::size_t package_position, std::vector<Chip>& chips) {
  std::size_t cpu_chip = 0;
  std::vector<double> core_temps;
  for (auto& chip : chips) {
    const bool intel = chip.name == "coretemp";
    const bool amd = chip.name == "k10temp" || chip.name == "zenpower";
    if (!intel && !amd) continue;
    if (cpu_chip++ != package_position) continue;
    chip.used = true;
    double ccd_max = 0;
    double ccd_sum = 0;
    int ccds = 0;
    for (const auto* r : readings_of(chip, "temp")) {
      const std::string& label = r->label;
      if (intel && label.rfind("Package id", 0) == 0) {
        node.add("CPU Package", sensor_type::temperature, r->value);
      } else if (intel && label.rfind("Core ", 0) == 0) {
        auto id = sysfs::to_integer(std::string_view(label).substr(5));
        auto core =
            std::find_if(pkg.cores.begin(), pkg.cores.end(), [&](const Core& c) { return id && c.core_id == *id; });
        if (core == pkg.cores.end()) continue;
        node.add(core->label, sensor_type::temperature, r->value);
        core_temps.push_back(r->value);
      } else if (amd && (label == "Tctl" || label == "Tdie")) {
        node.add("Core (" + label + ")", sensor_type::temperature, r->value);
      } else if (amd && label.rfind("Tccd", 0) == 0) {
        node.add("CCD" + label.substr(4) + " (Tdie)", sensor_type::temperature, r->value);
        ccd_max = ccds == 0 ? r->value : std::max(ccd_max, r->value);
        ccd_sum += r->value;
        ++ccds;
      }
    }
    if (ccds > 0) {
      node.add("CCDs Max (Tdie)", sensor_type::temperature, ccd_max);
      node.add("CCDs Average (Tdie)", sensor_type::temperature, ccd_sum / ccds);
    }
  }
  if (!core_temps.empty()) {
    double sum = 0;
    for (double t : core_temps) sum += t;
    node.add("Core Max", sensor_type::temperature, *std::max_element(core_temps.begin(), core_temps.end()));
    node.add("Core Average", sensor_type::temperature, sum / static_cast<double>(core_temps.size()));
  }
}

// Package and domain power from the RAPL energy counters.
void add_power(Hardware& node, const sysfs::SysRoot& root, CounterDeltas& counters, int package_id, bool amd) {
  for (const auto& zone : root.entries("/sys/class/powercap")) {
    if (zone.rfind("intel-rapl:", 0) != 0 || zone.find(':', 11) != std::string::npos) continue;
    const std::string dir = "/sys/class/powercap/" + zone;
    const std::string name = root.text(dir + "/name").value_or("");
    auto power_of = [&](const std::string& zone_dir) {
      const auto energy = root.number(zone_dir + "/energy_uj");
      const auto range = root.number(zone_dir + "/max_energy_range_uj").value_or(0);
      if (!energy) return -1.0;
      return counters.per_second("rapl" + zone_dir, static_cast<double>(*energy), static_cast<double>(range)) * 1e-6;
    };
    if (name == "psys" && package_id == 0) {
      if (double w = power_of(dir); w >= 0) node.add("CPU Platform", sensor_type::power, w);
      continue;
    }
    if (name != "package-" + std::to_string(package_id)) continue;
    if (double w = power_of(dir); w >= 0) node.add(amd ? "Package" : "CPU Package", sensor_type::power, w);
    for (const auto& sub : root.entries(dir)) {
      if (sub.rfind(zone + ":", 0) != 0) continue;
      const std::string sub_dir = dir + "/" + sub;
      const std::string domain = root.text(sub_dir + "/name").value_or("");
      const char* label = domain == "core"     ? "CPU Cores"
                          : domain == "uncore" ? "CPU Graphics"
                          : domain == "dram"   ? "CPU Memory"
                                               : nullptr;
      if (label == nullptr) continue;
      if (double w = power_of(sub_dir); w >= 0) node.add(label, sensor_type::power, w);
    }
  }
}

}  // namespace

std::vector<Hardware> collect_cpus(const sysfs::SysRoot& root, CounterDeltas& counters, std::vector<Chip>& chips) {
  const CpuInfo info = read_cpuinfo(root);
  const bool amd = info.vendor == "AuthenticAMD" || info.vendor == "HygonGenuine";
  const auto cpus = logical_cpus(root, info);
  const auto loads = stat_loads(root, counters);
  std::vector<Hardware> nodes;
  const auto packages = group_packages(root, cpus, amd);
  for (std::size_t p = 0; p < packages.size(); ++p) {
    const Package& pkg = packages[p];
    Hardware node;
    node.type = hardware_type::cpu;
    auto model = info.model_by_package.find(pkg.id);
    node.name = model != info.model_by_package.end() ? model->second : "Processor";
    // Loads first: the statistics builder creates a core's threads from its load readings and
    // hands clocks and temperatures to the threads that exist when it meets them.
    std::vector<std::pair<std::string, double>> thread_loads;
    double busiest = 0;
    double package_sum = 0;
    for (const auto& core : pkg.cores) {
      for (std::size_t t = 0; t < core.threads.size(); ++t) {
        const auto key = "cpu" + std::to_string(core.threads[t]);
        const double load = loads.contains(key) ? loads.at(key) : 0;
        thread_loads.emplace_back(core.label + " Thread #" + std::to_string(t + 1), load);
        busiest = std::max(busiest, load);
        package_sum += load;
      }
    }
    // With one package the kernel's own total is exact; with several, each package's total is
    // the mean of its threads.
    double total = thread_loads.empty() ? 0 : package_sum / static_cast<double>(thread_loads.size());
    if (packages.size() == 1 && loads.contains("cpu")) total = loads.at("cpu");
    node.add("CPU Total", sensor_type::load, total);
    for (auto& [name, load] : thread_loads) node.add(std::move(name), sensor_type::load, load);
    node.add("CPU Core Max", sensor_type::load, busiest);
    for (const auto& core : pkg.cores) {
      if (core.mhz > 0) node.add(core.label, sensor_type::clock, core.mhz);
    }
    add_temperatures(node, pkg, p, chips);
    add_power(node, root, counters, pkg.id, amd);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace mykestrix::hwmon
