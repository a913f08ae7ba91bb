#include "platform/linux/sysfs/disks.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <utility>

namespace mykestrix::sysfs {
namespace {

bool is_real_disk(const std::string& name) {
  constexpr std::array kSkipped = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"};
  return std::none_of(kSkipped.begin(), kSkipped.end(), [&](const char* p) { return name.rfind(p, 0) == 0; });
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as \ooo.
std::string unescape_octal(std::string_view text) {
  const auto octal = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct Mount {
  std::string dev;  // "major:minor"
  std::string source;
  std::string mount_point;
};

std::vector<Mount> mounts(const SysRoot& root) {
  std::vector<Mount> out;
  const std::string text = root.read("/proc/self/mountinfo").value_or("");
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto end = text.find('\n', pos);
    const std::string_view line(text.data() + pos, (end == std::string::npos ? text.size() : end) - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    const auto words = split_words(line);
    const auto dash = std::find(words.begin(), words.end(), std::string_view("-"));
    if (words.size() < 5 || dash == words.end() || words.end() - dash < 3) continue;
    out.push_back({std::string(words[2]), unescape_octal(dash[2]), unescape_octal(words[4])});
  }
  return out;
}

}  // namespace

std::vector<Disk> real_disks(const SysRoot& root) {
  std::vector<Disk> disks;
  for (const auto& dev : root.entries("/sys/block")) {
    if (!is_real_disk(dev)) continue;
    const std::string dir = "/sys/block/" + dev;
    const long long sectors = root.number(dir + "/size").value_or(0);
    if (sectors <= 0) continue;
    Disk disk;
    disk.device = dev;
    disk.model = root.text(dir + "/device/model").value_or("Generic Disk " + dev);
    disk.serial = root.text(dir + "/device/serial");
    if (!disk.serial) disk.serial = root.text(dir + "/serial");
    disk.firmware = root.text(dir + "/device/firmware_rev");
    if (!disk.firmware) disk.firmware = root.text(dir + "/device/rev");
    // The kernel counts 512-byte sectors whatever the device's own block size.
    disk.size_bytes = static_cast<std::uint64_t>(sectors) * 512u;
    disk.rotational = root.number(dir + "/queue/rotational").value_or(0) != 0;
    disk.removable = root.number(dir + "/removable").value_or(0) != 0;
    disk.nvme = dev.rfind("nvme", 0) == 0;
    disk.device_path = root.resolved(dir + "/device");
    disks.push_back(std::move(disk));
  }
  return disks;
}

std::optional<double> used_space_percent(const SysRoot& root, const Disk& disk) {
  // The disk itself and its partitions, by device number and by name.
  std::set<std::string> numbers;
  std::set<std::string> names{disk.device};
  const std::string dir = "/sys/block/" + disk.device;
  if (auto dev = root.text(dir + "/dev")) numbers.insert(*dev);
  for (const auto& entry : root.entries(dir)) {
    if (!root.read(dir + "/" + entry + "/partition")) continue;
    names.insert(entry);
    if (auto dev = root.text(dir + "/" + entry + "/dev")) numbers.insert(*dev);
  }

  double used = 0;
  double available = 0;
  bool any = false;
  std::set<std::pair<unsigned long, unsigned long>> counted;  // file system id and size
  for (const Mount& m : mounts(root)) {
    const auto slash = m.source.rfind('/');
    const std::string source_name = slash == std::string::npos ? m.source : m.source.substr(slash + 1);
    const bool by_name = m.source.rfind("/dev/", 0) == 0 && names.contains(source_name);
    if (!numbers.contains(m.dev) && !by_name) continue;
    struct statvfs fs {};
    if (statvfs(root.at(m.mount_point).c_str(), &fs) != 0 || fs.f_blocks == 0) continue;
    // Bind mounts and subvolumes show one file system several times.
    if (!counted.emplace(fs.f_fsid, fs.f_blocks).second) continue;
    const double unit = static_cast<double>(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
    used += static_cast<double>(fs.f_blocks - fs.f_bfree) * unit;
    available += static_cast<double>(fs.f_bavail) * unit;
    any = true;
  }
  if (!any || used + available <= 0) return any ? std::optional<double>(0.0) : std::nullopt;
  return used / (used + available) * 100.0;
}

}  // namespace mykestrix::sysfs
