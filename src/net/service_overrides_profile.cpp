// The machine profile replaces service settings (its services.json).
#include "net/service_overrides.h"

#include "platform/machine.h"

namespace mykestrix::net::detail {

std::optional<std::string> service_override(std::string_view key) { return platform::machine_service_setting(key); }

}  // namespace mykestrix::net::detail
