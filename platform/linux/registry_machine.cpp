// The registry of the machine profile in use.
#include "platform/machine.h"
#include "platform/registry.h"

namespace mykestrix::platform {

Registry Registry::machine() { return Registry(machine_root() / "registry.json"); }

}  // namespace mykestrix::platform
