#include "hardware/system_stats.h"

#include <re2/re2.h>

namespace mykestrix::hardware {

const char* to_text(CoreType type) {
  switch (type) {
    case CoreType::Performance:
      return "Performance";
    case CoreType::Efficiency:
      return "Efficiency";
    case CoreType::LowPowerEfficiency:
      return "LowPowerEfficiency";
    case CoreType::Standard:
      break;
  }
  return "Standard";
}

const char* to_text(GpuType type) {
  switch (type) {
    case GpuType::Nvidia:
      return "Nvidia";
    case GpuType::Amd:
      return "Amd";
    case GpuType::Intel:
      return "Intel";
    case GpuType::Unknown:
      break;
  }
  return "Unknown";
}

const char* to_text(DriveType type) {
  switch (type) {
    case DriveType::Hdd:
      return "Hdd";
    case DriveType::Ssd:
      return "Ssd";
    case DriveType::Nvme:
      return "Nvme";
    case DriveType::Unknown:
      break;
  }
  return "Unknown";
}

CoreNamePattern::CoreNamePattern()
    : re_(std::make_unique<re2::RE2>(re2::StringPiece(CPU_CORE_NAME_PATTERN.data(), CPU_CORE_NAME_PATTERN.size()))) {}
CoreNamePattern::~CoreNamePattern() = default;
CoreNamePattern::CoreNamePattern(CoreNamePattern&&) noexcept = default;
CoreNamePattern& CoreNamePattern::operator=(CoreNamePattern&&) noexcept = default;

std::optional<CoreNamePattern::Match> CoreNamePattern::match(std::string_view name) const {
  re2::StringPiece groups[3];
  if (!re_->Match(re2::StringPiece(name.data(), name.size()), 0, name.size(), re2::RE2::ANCHOR_START, groups, 3)) {
    return std::nullopt;
  }
  Match m{std::string_view(groups[1].data(), groups[1].size()), std::nullopt};
  if (groups[2].data() != nullptr) m.thread = std::string_view(groups[2].data(), groups[2].size());
  return m;
}

SystemStats new_system_stats() { return SystemStats{}; }

}  // namespace mykestrix::hardware
