#include "platform/hwmon/real_report.h"

#include "platform/hwmon/collectors.h"

namespace mykestrix::hwmon {

std::string RealReport::update(const std::filesystem::path& root_folder) {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = last_update_ ? std::chrono::duration<double>(now - *last_update_).count() : 0.0;
  last_update_ = now;
  counters_.begin(seconds);

  if (!root_ || root_->root() != root_folder) root_.emplace(root_folder);
  const sysfs::SysRoot& root = *root_;
  auto chips = read_chips(root);
  // Sections claim their sensor chips in this order; the board gets what is left.
  auto cpus = collect_cpus(root, counters_, chips);
  auto memory = collect_memory(root);
  auto gpus = collect_gpus(root, chips);
  auto disks = collect_disks(root, counters_, chips);
  auto network = collect_network(root, counters_);
  auto batteries = collect_batteries(root);
  auto board = collect_board(root, chips);

  std::vector<Hardware> report;
  for (auto* section : {&board, &cpus, &memory, &gpus, &disks, &network, &batteries}) {
    for (auto& node : *section) report.push_back(std::move(node));
  }
  extremes_.apply(report);
  return write_report(report);
}

}  // namespace mykestrix::hwmon
