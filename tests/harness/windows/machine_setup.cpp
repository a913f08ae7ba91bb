#include "tests/harness/machine_setup.h"

namespace mykestrix::harness {

std::expected<void, std::string> prepare_machine_of_run() { return {}; }

}  // namespace mykestrix::harness
