#include "net/service_settings.h"

#include "net/service_overrides.h"

namespace mykestrix::net {

std::string service_setting(std::string_view key) {
  if (auto value = detail::service_override(key)) return *value;
  for (const auto& [name, value] : detail::compiled_service_settings())
    if (name == key) return std::string(value);
  return {};
}

std::optional<std::string> trusted_ca_file() {
  auto file = service_setting("CA_FILE");
  if (file.empty()) return std::nullopt;
  return file;
}

}  // namespace mykestrix::net
