// The processor, computer, firmware and memory classes of this machine, and the choice of
// which classes the machine answers itself.
#include "platform/linux/wmi_live.h"

#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"

namespace mykestrix::platform::wmi::live {
namespace {

using nlohmann::json;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

// "ROOT\\CIMV2", "root/cimv2" and "\\ROOT\\CIMV2" name the same namespace.
std::string namespace_key(std::string_view ns) {
  std::string key;
  for (char c : upper(ns)) {
    if (c == '/') c = '\\';
    if (c == '\\' && (key.empty() || key.back() == '\\')) continue;
    key += c;
  }
  if (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

constexpr std::string_view kCimv2 = "ROOT\\CIMV2";
constexpr std::string_view kStorage = "ROOT\\MICROSOFT\\WINDOWS\\STORAGE";

json value_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

struct Logical {
  int number = 0;
  int package = 0;
  int core = 0;
  double mhz = 0;
  std::string model;
};

std::vector<Logical> read_logical_processors(const sysfs::SysRoot& root) {
  std::vector<Logical> cpus;
  const std::string text = root.read("/proc/cpuinfo").value_or("");
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto end = text.find('\n', pos);
    const std::string_view line(text.data() + pos, (end == std::string::npos ? text.size() : end) - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const auto key = trim(line.substr(0, colon));
    const auto value = trim(line.substr(colon + 1));
    if (key == "processor") {
      Logical cpu;
      cpu.number = static_cast<int>(sysfs::to_integer(value).value_or(static_cast<long long>(cpus.size())));
      cpu.core = cpu.number;
      cpus.push_back(cpu);
    } else if (cpus.empty()) {
      continue;
    } else if (key == "model name") {
      cpus.back().model = std::string(value);
    } else if (key == "physical id") {
      cpus.back().package = static_cast<int>(sysfs::to_integer(value).value_or(0));
    } else if (key == "core id") {
      cpus.back().core = static_cast<int>(sysfs::to_integer(value).value_or(cpus.back().number));
    } else if (key == "cpu MHz") {
      cpus.back().mhz = std::strtod(std::string(value).c_str(), nullptr);
    }
  }
  // The kernel's topology, where it has one, over /proc/cpuinfo's.
  for (Logical& cpu : cpus) {
    const std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(cpu.number) + "/topology";
    if (auto package = root.number(dir + "/physical_package_id"); package && *package >= 0)
      cpu.package = static_cast<int>(*package);
    if (auto core = root.number(dir + "/core_id"); core && *core >= 0) cpu.core = static_cast<int>(*core);
  }
  return cpus;
}

// The busy share of all processors over a short look at /proc/stat; nothing when the
// counters cannot be read or do not move. The look spans at least 100 ms: the counters of the
// last look at the same machine serve as its start when they are 100 ms to 5 s old, so that
// queries in a row (the start-up's inventories, a page's refresh) do not each wait 100 ms;
// otherwise the first reading is taken now and the second 100 ms later.
std::optional<int> load_percentage(const sysfs::SysRoot& root) {
  using Clock = std::chrono::steady_clock;
  struct Look {
    double total = 0;
    double idle = 0;
  };
  const auto sample = [&]() -> std::optional<Look> {
    const auto text = root.read("/proc/stat");
    if (!text || text->rfind("cpu ", 0) != 0) return std::nullopt;
    const auto words = sysfs::split_words(std::string_view(*text).substr(0, text->find('\n')));
    Look look;
    for (std::size_t i = 1; i < words.size() && i <= 8; ++i) {
      const double v = static_cast<double>(sysfs::to_integer(words[i]).value_or(0));
      look.total += v;
      if (i == 4 || i == 5) look.idle += v;  // idle and iowait
    }
    return look;
  };
  struct Last {
    std::filesystem::path root;
    Clock::time_point at;
    Look look;
  };
  static std::mutex last_lock;
  static std::optional<Last> last;

  constexpr auto kShortest = std::chrono::milliseconds(100);
  constexpr auto kOldest = std::chrono::seconds(5);
  std::optional<Look> first;
  {
    std::lock_guard lock(last_lock);
    if (last && last->root == root.root()) {
      const auto age = Clock::now() - last->at;
      if (age >= kShortest && age <= kOldest) first = last->look;
    }
  }
  if (!first) {
    first = sample();
    if (!first) return std::nullopt;
    std::this_thread::sleep_for(kShortest);
  }
  const auto second = sample();
  if (!second) return std::nullopt;
  {
    std::lock_guard lock(last_lock);
    last = Last{root.root(), Clock::now(), *second};
  }
  if (second->total <= first->total) return std::nullopt;
  const double busy = 1.0 - (second->idle - first->idle) / (second->total - first->total);
  return static_cast<int>(std::lround(std::clamp(busy, 0.0, 1.0) * 100.0));
}

std::optional<std::string> dmi(const sysfs::SysRoot& root, std::string_view name) {
  return root.text("/sys/class/dmi/id/" + std::string(name));
}

// DMI writes dates as MM/DD/YYYY; WMI as a CIM datetime.
json cim_date(const std::optional<std::string>& date) {
  if (!date || date->size() != 10 || (*date)[2] != '/' || (*date)[5] != '/') return nullptr;
  return date->substr(6, 4) + date->substr(0, 2) + date->substr(3, 2) + "000000.000000+000";
}

std::optional<long long> meminfo_kib(const sysfs::SysRoot& root, std::string_view key) {
  const std::string text = root.read("/proc/meminfo").value_or("");
  const std::string wanted = std::string(key) + ":";
  for (std::size_t pos = 0; pos < text.size();) {
    const auto end = text.find('\n', pos);
    const std::string_view line(text.data() + pos, (end == std::string::npos ? text.size() : end) - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (line.rfind(wanted, 0) != 0) continue;
    const auto words = sysfs::split_words(line.substr(wanted.size()));
    if (!words.empty()) return sysfs::to_integer(words[0]);
  }
  return std::nullopt;
}

std::string system_type() {
  utsname names{};
  if (uname(&names) != 0) return "x64-based PC";
  const std::string machine = names.machine;
  if (machine == "aarch64" || machine == "arm64") return "ARM64-based PC";
  if (machine == "i386" || machine == "i686") return "X86-based PC";
  return "x64-based PC";
}

// SMBIOS memory type numbers for the kernel's memory type names.
json smbios_memory_type(std::string_view type) {
  static const std::pair<std::string_view, int> kTypes[] = {
      {"LPDDR5", 35}, {"LPDDR4", 30}, {"LPDDR3", 29}, {"DDR5", 34}, {"DDR4", 26}, {"DDR3", 24}, {"DDR2", 19}};
  for (const auto& [name, number] : kTypes) {
    if (type.find(name) != std::string_view::npos) return number;
  }
  return nullptr;
}

}  // namespace

bool answers_namespace(std::string_view wmi_namespace) {
  const std::string key = namespace_key(wmi_namespace);
  return key == kCimv2 || key == kStorage;
}

std::optional<json> class_data(std::string_view wmi_namespace, std::string_view class_name,
                               const sysfs::SysRoot& root) {
  using Builder = json (*)(const sysfs::SysRoot&);
  static const std::pair<std::string_view, Builder> kCimv2Classes[] = {{"WIN32_PROCESSOR", processors},
                                                                       {"WIN32_COMPUTERSYSTEM", computer_system},
                                                                       {"WIN32_BIOS", bios},
                                                                       {"WIN32_PHYSICALMEMORY", physical_memory},
                                                                       {"WIN32_VIDEOCONTROLLER", video_controllers},
                                                                       {"WIN32_DISKDRIVE", disk_drives},
                                                                       {"WIN32_PNPENTITY", pnp_entities},
                                                                       {"WIN32_PNPSIGNEDDRIVER", pnp_signed_drivers}};
  static const std::pair<std::string_view, Builder> kStorageClasses[] = {{"MSFT_PHYSICALDISK", storage_physical_disks},
                                                                         {"MSFT_DISK", storage_disks}};
  const std::string ns = namespace_key(wmi_namespace);
  const std::string name = upper(class_name);
  const auto find = [&](const auto& table) -> std::optional<json> {
    for (const auto& [n, build] : table) {
      if (n == name) return build(root);
    }
    return std::nullopt;
  };
  if (ns == kCimv2) return find(kCimv2Classes);
  if (ns == kStorage) return find(kStorageClasses);
  return std::nullopt;
}

json processors(const sysfs::SysRoot& root) {
  json instances = json::array();
  const auto cpus = read_logical_processors(root);
  std::map<int, std::vector<const Logical*>> packages;
  for (const Logical& cpu : cpus) packages[cpu.package].push_back(&cpu);
  const auto load = packages.empty() ? std::nullopt : load_percentage(root);
  for (const auto& [id, members] : packages) {
    std::set<int> cores;
    double mhz = 0;
    std::string model;
    for (const Logical* cpu : members) {
      cores.insert(cpu->core);
      mhz = std::max(mhz, cpu->mhz);
      if (model.empty()) model = cpu->model;
    }
    json max_clock = mhz > 0 ? json(std::lround(mhz)) : json(nullptr);
    const std::string freq = "/sys/devices/system/cpu/cpu" + std::to_string(members.front()->number) + "/cpufreq";
    if (auto khz = root.number(freq + "/cpuinfo_max_freq"); khz && *khz > 0) max_clock = (*khz + 500) / 1000;
    instances.push_back({{"Name", model.empty() ? json(nullptr) : json(model)},
                         {"NumberOfCores", cores.size()},
                         {"NumberOfLogicalProcessors", members.size()},
                         {"MaxClockSpeed", max_clock},
                         {"LoadPercentage", load ? json(*load) : json(nullptr)},
                         {"SocketDesignation", nullptr}});
  }
  return {{"properties",
           {{"Name", "string"},
            {"NumberOfCores", "uint32"},
            {"NumberOfLogicalProcessors", "uint32"},
            {"MaxClockSpeed", "uint32"},
            {"LoadPercentage", "uint16"},
            {"SocketDesignation", "string"}}},
          {"instances", instances}};
}

json computer_system(const sysfs::SysRoot& root) {
  const std::string computer = machine_computer_name();
  const auto total = meminfo_kib(root, "MemTotal");
  json instance = {{"Manufacturer", value_or_null(dmi(root, "sys_vendor"))},
                   {"Model", value_or_null(dmi(root, "product_name"))},
                   {"Name", computer},
                   {"SystemType", system_type()},
                   {"TotalPhysicalMemory", total ? json(*total * 1024) : json(nullptr)},
                   {"UserName", computer + "\\" + machine_user()},
                   {"SystemSKUNumber", value_or_null(dmi(root, "product_sku"))}};
  return {{"properties",
           {{"Manufacturer", "string"},
            {"Model", "string"},
            {"Name", "string"},
            {"SystemType", "string"},
            {"TotalPhysicalMemory", "uint64"},
            {"UserName", "string"},
            {"SystemSKUNumber", "string"}}},
          {"instances", json::array({instance})}};
}

json bios(const sysfs::SysRoot& root) {
  const auto version = dmi(root, "bios_version");
  json instance = {{"Manufacturer", value_or_null(dmi(root, "bios_vendor"))},
                   {"SerialNumber", value_or_null(dmi(root, "product_serial"))},
                   {"Version", value_or_null(version)},
                   {"Name", value_or_null(version)},
                   {"ReleaseDate", cim_date(dmi(root, "bios_date"))}};
  return {{"properties",
           {{"Manufacturer", "string"},
            {"SerialNumber", "string"},
            {"Version", "string"},
            {"Name", "string"},
            {"ReleaseDate", "datetime"}}},
          {"instances", json::array({instance})}};
}

json physical_memory(const sysfs::SysRoot& root) {
  // The memory controllers' module list (EDAC) is what the kernel shows without root; the
  // firmware's full table needs it, so a machine without EDAC lists no modules.
  json instances = json::array();
  for (const auto& mc : root.entries("/sys/devices/system/edac/mc")) {
    if (mc.rfind("mc", 0) != 0) continue;
    const std::string mc_dir = "/sys/devices/system/edac/mc/" + mc;
    for (const auto& entry : root.entries(mc_dir)) {
      if (entry.rfind("dimm", 0) != 0 && entry.rfind("rank", 0) != 0) continue;
      const std::string dir = mc_dir + "/" + entry;
      const auto size_mb = root.number(dir + "/size");
      if (!size_mb || *size_mb <= 0) continue;
      instances.push_back({{"Capacity", *size_mb * 1048576LL},
                           {"Speed", nullptr},
                           {"DeviceLocator", value_or_null(root.text(dir + "/dimm_label"))},
                           {"ConfiguredClockSpeed", nullptr},
                           {"Manufacturer", nullptr},
                           {"PartNumber", nullptr},
                           {"SMBIOSMemoryType", smbios_memory_type(root.text(dir + "/dimm_mem_type").value_or(""))}});
    }
  }
  return {{"properties",
           {{"Capacity", "uint64"},
            {"Speed", "uint32"},
            {"DeviceLocator", "string"},
            {"ConfiguredClockSpeed", "uint32"},
            {"Manufacturer", "string"},
            {"PartNumber", "string"},
            {"SMBIOSMemoryType", "uint16"}}},
          {"instances", instances}};
}

}  // namespace mykestrix::platform::wmi::live
