#include "tests/harness/machine_setup.h"

#include "platform/machine.h"

namespace mykestrix::harness {

std::expected<void, std::string> prepare_machine_of_run() {
  auto machine = platform::prepare_machine();
  if (!machine) return std::unexpected("the machine profile is not usable: " + machine.error().display());
  return {};
}

}  // namespace mykestrix::harness
