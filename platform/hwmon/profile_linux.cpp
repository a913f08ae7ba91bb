// The settings of the machine profile that MYKESTRIX_MACHINE names: <profile>/hwmon.
#include <cstdlib>

#include "platform/hwmon/config.h"

namespace mykestrix::hwmon {

std::filesystem::path profile_hwmon_folder() {
  const char* machine = std::getenv("MYKESTRIX_MACHINE");
  if (machine == nullptr || *machine == '\0') return {};
  return std::filesystem::path(machine) / "hwmon";
}

}  // namespace mykestrix::hwmon
